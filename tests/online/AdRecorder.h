/*
 * Each callback becomes one line of text in a vector, and the engine clock at that moment goes
 * into a second vector, so the two grow in step and one index serves both. Tests compare the lines
 * exactly, and turn a line back into its time through the lookup at the end.
 */
#pragma once
// A listener for advert-service tests: writes every callback it hears as one line with its time.
#include "engine/core/Engine.h"
#include "online/AdvertService.h"

#include <memory>
#include <string>
#include <vector>

namespace sl::test {

struct AdRecorder : AdInitListener, AdLoadListener, AdShowListener {
    // Writing false here ends the recorder's life for the service while the object itself stays
    // readable.
    std::shared_ptr<bool> life = std::make_shared<bool>(true);
    std::vector<std::string> heard;
    std::vector<double> at;

    AdListenerLife token() const { return life; }
    void Note(std::string s) {
        heard.push_back(std::move(s));
        at.push_back(Engine::Get().time.time);
    }
    void OnInitializationComplete() override { Note("init"); }
    // The free-text message is dropped, so expected lines depend on the error's name alone.
    void OnInitializationFailed(AdInitError k, const std::string&) override {
        Note(std::string("init failed ") + AdErrorName(k));
    }
    void OnAdLoaded(const std::string& u) override { Note("loaded " + u); }
    void OnAdFailedToLoad(const std::string& u, AdLoadError k, const std::string&) override {
        Note("load failed " + u + " " + AdErrorName(k));
    }
    void OnShowFailure(const std::string& u, AdShowError k, const std::string&) override {
        Note("show failed " + u + " " + AdErrorName(k));
    }
    void OnShowStart(const std::string& u) override { Note("start " + u); }
    void OnShowClick(const std::string& u) override { Note("click " + u); }
    void OnShowComplete(const std::string& u, AdShowCompletion s) override {
        Note("complete " + u + " " + AdCompletionName(s));
    }
    // The time of the first line equal to `line`, or -1.
    double When(const std::string& line) const {
        // A repeated line gives its earliest time.
        for (size_t i = 0; i < heard.size(); ++i)
            if (heard[i] == line) return at[i];
        return -1;
    }
};

} // namespace sl::test
