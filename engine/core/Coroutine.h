#pragma once
// The one place the coroutine header comes in: the desktop's libstdc++ has <coroutine>, the web build's
// libc++ 13 may only have <experimental/coroutine>.
#if __has_include(<coroutine>)
#include <coroutine>
namespace sl::co {
using std::coroutine_handle;
using std::suspend_always;
using std::suspend_never;
} // namespace sl::co
#else
#include <experimental/coroutine>
namespace sl::co {
using std::experimental::coroutine_handle;
using std::experimental::suspend_always;
using std::experimental::suspend_never;
} // namespace sl::co
#endif
