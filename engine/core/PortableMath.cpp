// Single-precision trigonometry of the same code as the browser build's C library, so the desktop build
// computes bit for bit what the browser build does: runs then replay across builds and across machines.
// Defined in the executable, these also take the place of the C library's for the shared physics library.
//
// Ported from musl 1.2.2 (src/math: sinf, cosf, sincosf, tanf, asinf, acosf, atanf, atan2f and their
// kernels), as shipped in Emscripten 3.1.6; the operations are kept exactly as they are there.
//
// musl as a whole is licensed under the following standard MIT license:
//
// Copyright (c) 2005-2020 Rich Felker, et al.
//
// Permission is hereby granted, free of charge, to any person obtaining
// a copy of this software and associated documentation files (the
// "Software"), to deal in the Software without restriction, including
// without limitation the rights to use, copy, modify, merge, publish,
// distribute, sublicense, and/or sell copies of the Software, and to
// permit persons to whom the Software is furnished to do so, subject to
// the following conditions:
//
// The above copyright notice and this permission notice shall be
// included in all copies or substantial portions of the Software.
//
// THE SOFTWARE IS PROVIDED "AS IS", WITHOUT WARRANTY OF ANY KIND,
// EXPRESS OR IMPLIED, INCLUDING BUT NOT LIMITED TO THE WARRANTIES OF
// MERCHANTABILITY, FITNESS FOR A PARTICULAR PURPOSE AND NONINFRINGEMENT.
// IN NO EVENT SHALL THE AUTHORS OR COPYRIGHT HOLDERS BE LIABLE FOR ANY
// CLAIM, DAMAGES OR OTHER LIABILITY, WHETHER IN AN ACTION OF CONTRACT,
// TORT OR OTHERWISE, ARISING FROM, OUT OF OR IN CONNECTION WITH THE
// SOFTWARE OR THE USE OR OTHER DEALINGS IN THE SOFTWARE.
//
// The functions come from FreeBSD's msun (s_sinf.c, s_cosf.c, s_tanf.c, e_asinf.c, e_acosf.c,
// s_atanf.c, e_atan2f.c, k_sinf.c, k_cosf.c, k_tanf.c, e_rem_pio2f.c, k_rem_pio2.c); float conversion
// by Ian Lance Taylor, Cygnus Support, optimised and debugged by Bruce D. Evans:
//
// ====================================================
// Copyright (C) 1993 by Sun Microsystems, Inc. All rights reserved.
//
// Developed at SunPro, a Sun Microsystems, Inc. business.
// Permission to use, copy, modify, and distribute this
// software is freely granted, provided that this notice
// is preserved.
// ====================================================
//
// Built with -ffp-contract=off and -fno-builtin (engine/CMakeLists.txt): no fused multiply-adds, and the
// compiler neither folds nor replaces calls to these functions by its own.

#ifndef __EMSCRIPTEN__ // the browser build's C library has these very functions

#include <cstdint>

namespace {

float asFloat(uint32_t bits) {
    float f;
    __builtin_memcpy(&f, &bits, sizeof f);
    return f;
}

uint32_t bitsOf(float f) {
    uint32_t bits;
    __builtin_memcpy(&bits, &f, sizeof bits);
    return bits;
}

// Evaluates an expression for its floating-point exceptions only, as musl's FORCE_EVAL.
void forceEval(float x) {
    volatile float y = x;
    (void)y;
}

// musl's scalbn: x * 2^n, exact unless the result is subnormal.
double scalbn(double x, int n) {
    double y = x;
    if (n > 1023) {
        y *= 0x1p1023;
        n -= 1023;
        if (n > 1023) {
            y *= 0x1p1023;
            n -= 1023;
            if (n > 1023) n = 1023;
        }
    } else if (n < -1022) {
        // Make sure the final n < -53 to avoid double rounding in the subnormal range.
        y *= 0x1p-1022 * 0x1p53;
        n += 1022 - 53;
        if (n < -1022) {
            y *= 0x1p-1022 * 0x1p53;
            n += 1022 - 53;
            if (n < -1022) n = -1022;
        }
    }
    uint64_t bits = uint64_t(0x3ff + n) << 52;
    double scale;
    __builtin_memcpy(&scale, &bits, sizeof scale);
    return y * scale;
}

// __sindf: |sin(x)/x - s(x)| < 2**-37.5 (~[-4.89e-12, 4.824e-12]) for |x| <= pi/4.
float sindf(double x) {
    constexpr double S1 = -0x15555554cbac77.0p-55; // -0.166666666416265235595
    constexpr double S2 = 0x111110896efbb2.0p-59;  //  0.0083333293858894631756
    constexpr double S3 = -0x1a00f9e2cae774.0p-65; // -0.000198393348360966317347
    constexpr double S4 = 0x16cd878c3b46a7.0p-71;  //  0.0000027183114939898219064
    double r, s, w, z;
    z = x * x;
    w = z * z;
    r = S3 + z * S4;
    s = z * x;
    return float((x + s * (S1 + z * S2)) + s * w * r);
}

// __cosdf: |cos(x) - c(x)| < 2**-34.1 (~[-5.37e-11, 5.295e-11]) for |x| <= pi/4.
float cosdf(double x) {
    constexpr double C0 = -0x1ffffffd0c5e81.0p-54; // -0.499999997251031003120
    constexpr double C1 = 0x155553e1053a42.0p-57;  //  0.0416666233237390631894
    constexpr double C2 = -0x16c087e80f1e27.0p-62; // -0.00138867637746099294692
    constexpr double C3 = 0x199342e0ee5069.0p-68;  //  0.0000243904487962774090654
    double r, w, z;
    z = x * x;
    w = z * z;
    r = C2 + z * C3;
    return float(((1.0 + z * C0) + w * C1) + (w * z) * r);
}

// __tandf: |tan(x)/x - t(x)| < 2**-25.5 (~[-2e-08, 2e-08]) for |x| <= pi/4; -1/tan(x) when odd.
float tandf(double x, int odd) {
    static const double T[] = {
        0x15554d3418c99f.0p-54, // 0.333331395030791399758
        0x1112fd38999f72.0p-55, // 0.133392002712976742718
        0x1b54c91d865afe.0p-57, // 0.0533812378445670393523
        0x191df3908c33ce.0p-58, // 0.0245283181166547278873
        0x185dadfcecf44e.0p-61, // 0.00297435743359967304927
        0x1362b9bf971bcd.0p-59, // 0.00946564784943673166728
    };
    double z, r, w, s, t, u;
    z = x * x;
    r = T[4] + z * T[5];
    t = T[2] + z * T[3];
    w = z * z;
    s = z * x;
    u = T[0] + z * T[1];
    r = (x + s * u) + (s * w) * (t + w * r);
    return float(odd ? -1.0 / r : r);
}

// __rem_pio2_large: x mod pi/2 for large x, from 2/pi's bits; see FreeBSD's k_rem_pio2.c.
int rem_pio2_large(double* x, double* y, int e0, int nx, int prec) {
    static const int init_jk[] = {3, 4, 4, 6};
    // 2/pi in 24-bit chunks; single and double precision need no more than these.
    static const int32_t ipio2[] = {
        0xA2F983, 0x6E4E44, 0x1529FC, 0x2757D1, 0xF534DD, 0xC0DB62, 0x95993C, 0x439041, 0xFE5163, 0xABDEBB,
        0xC561B7, 0x246E3A, 0x424DD2, 0xE00649, 0x2EEA09, 0xD1921C, 0xFE1DEB, 0x1CB129, 0xA73EE8, 0x8235F5,
        0x2EBB44, 0x84E99C, 0x7026B4, 0x5F7E41, 0x3991D6, 0x398353, 0x39F49C, 0x845F8B, 0xBDF928, 0x3B1FF8,
        0x97FFDE, 0x05980F, 0xEF2F11, 0x8B5A0A, 0x6D1F6D, 0x367ECF, 0x27CB09, 0xB74F46, 0x3F669E, 0x5FEA2D,
        0x7527BA, 0xC7EBE5, 0xF17B3D, 0x0739F7, 0x8A5292, 0xEA6BFB, 0x5FB11F, 0x8D5D08, 0x560330, 0x46FC7B,
        0x6BABF0, 0xCFBC20, 0x9AF436, 0x1DA9E3, 0x91615E, 0xE61B08, 0x659985, 0x5F14A0, 0x68408D, 0xFFD880,
        0x4D7327, 0x310606, 0x1556CA, 0x73A8C9, 0x60E27B, 0xC08C6B,
    };
    static const double PIo2[] = {
        1.57079625129699707031e+00, // 0x3FF921FB, 0x40000000
        7.54978941586159635335e-08, // 0x3E74442D, 0x00000000
        5.39030252995776476554e-15, // 0x3CF84698, 0x80000000
        3.28200341580791294123e-22, // 0x3B78CC51, 0x60000000
        1.27065575308067607349e-29, // 0x39F01B83, 0x80000000
        1.22933308981111328932e-36, // 0x387A2520, 0x40000000
        2.73370053816464559624e-44, // 0x36E38222, 0x80000000
        2.16741683877804819444e-51, // 0x3569F31D, 0x00000000
    };
    int32_t jz, jx, jv, jp, jk, carry, n, iq[20], i, j, k, m, q0, ih;
    double z, fw, f[20], fq[20], q[20];

    // initialize jk
    jk = init_jk[prec];
    jp = jk;

    // determine jx, jv, q0, note that 3 > q0
    jx = nx - 1;
    jv = (e0 - 3) / 24;
    if (jv < 0) jv = 0;
    q0 = e0 - 24 * (jv + 1);

    // set up f[0] to f[jx+jk] where f[jx+jk] = ipio2[jv+jk]
    j = jv - jx;
    m = jx + jk;
    for (i = 0; i <= m; i++, j++)
        f[i] = j < 0 ? 0.0 : double(ipio2[j]);

    // compute q[0], q[1], ... q[jk]
    for (i = 0; i <= jk; i++) {
        for (j = 0, fw = 0.0; j <= jx; j++)
            fw += x[j] * f[jx + i - j];
        q[i] = fw;
    }

    jz = jk;
recompute:
    // distill q[] into iq[] reversingly
    for (i = 0, j = jz, z = q[jz]; j > 0; i++, j--) {
        fw = double(int32_t(0x1p-24 * z));
        iq[i] = int32_t(z - 0x1p24 * fw);
        z = q[j - 1] + fw;
    }

    // compute n
    z = scalbn(z, q0);                     // actual value of z
    z -= 8.0 * __builtin_floor(z * 0.125); // trim off integer >= 8
    n = int32_t(z);
    z -= double(n);
    ih = 0;
    if (q0 > 0) { // need iq[jz-1] to determine n
        i = iq[jz - 1] >> (24 - q0);
        n += i;
        iq[jz - 1] -= i << (24 - q0);
        ih = iq[jz - 1] >> (23 - q0);
    } else if (q0 == 0)
        ih = iq[jz - 1] >> 23;
    else if (z >= 0.5)
        ih = 2;

    if (ih > 0) { // q > 0.5
        n += 1;
        carry = 0;
        for (i = 0; i < jz; i++) { // compute 1-q
            j = iq[i];
            if (carry == 0) {
                if (j != 0) {
                    carry = 1;
                    iq[i] = 0x1000000 - j;
                }
            } else
                iq[i] = 0xffffff - j;
        }
        if (q0 > 0) { // rare case: chance is 1 in 12
            switch (q0) {
            case 1:
                iq[jz - 1] &= 0x7fffff;
                break;
            case 2:
                iq[jz - 1] &= 0x3fffff;
                break;
            }
        }
        if (ih == 2) {
            z = 1.0 - z;
            if (carry != 0) z -= scalbn(1.0, q0);
        }
    }

    // check if recomputation is needed
    if (z == 0.0) {
        j = 0;
        for (i = jz - 1; i >= jk; i--)
            j |= iq[i];
        if (j == 0) { // need recomputation
            for (k = 1; iq[jk - k] == 0; k++) {
                // k = no. of terms needed
            }
            for (i = jz + 1; i <= jz + k; i++) { // add q[jz+1] to q[jz+k]
                f[jx + i] = double(ipio2[jv + i]);
                for (j = 0, fw = 0.0; j <= jx; j++)
                    fw += x[j] * f[jx + i - j];
                q[i] = fw;
            }
            jz += k;
            goto recompute;
        }
    }

    // chop off zero terms
    if (z == 0.0) {
        jz -= 1;
        q0 -= 24;
        while (iq[jz] == 0) {
            jz--;
            q0 -= 24;
        }
    } else { // break z into 24-bit if necessary
        z = scalbn(z, -q0);
        if (z >= 0x1p24) {
            fw = double(int32_t(0x1p-24 * z));
            iq[jz] = int32_t(z - 0x1p24 * fw);
            jz += 1;
            q0 += 24;
            iq[jz] = int32_t(fw);
        } else
            iq[jz] = int32_t(z);
    }

    // convert integer "bit" chunk to floating-point value
    fw = scalbn(1.0, q0);
    for (i = jz; i >= 0; i--) {
        q[i] = fw * double(iq[i]);
        fw *= 0x1p-24;
    }

    // compute PIo2[0,...,jp]*q[jz,...,0]
    for (i = jz; i >= 0; i--) {
        for (fw = 0.0, k = 0; k <= jp && k <= jz - i; k++)
            fw += PIo2[k] * q[i + k];
        fq[jz - i] = fw;
    }

    // compress fq[] into y[]
    switch (prec) {
    case 0:
        fw = 0.0;
        for (i = jz; i >= 0; i--)
            fw += fq[i];
        y[0] = ih == 0 ? fw : -fw;
        break;
    case 1:
    case 2:
        fw = 0.0;
        for (i = jz; i >= 0; i--)
            fw += fq[i];
        y[0] = ih == 0 ? fw : -fw;
        fw = fq[0] - fw;
        for (i = 1; i <= jz; i++)
            fw += fq[i];
        y[1] = ih == 0 ? fw : -fw;
        break;
    case 3: // painful
        for (i = jz; i > 0; i--) {
            fw = fq[i - 1] + fq[i];
            fq[i] += fq[i - 1] - fw;
            fq[i - 1] = fw;
        }
        for (i = jz; i > 1; i--) {
            fw = fq[i - 1] + fq[i];
            fq[i] += fq[i - 1] - fw;
            fq[i - 1] = fw;
        }
        for (fw = 0.0, i = jz; i >= 2; i--)
            fw += fq[i];
        if (ih == 0) {
            y[0] = fq[0];
            y[1] = fq[1];
            y[2] = fw;
        } else {
            y[0] = -fq[0];
            y[1] = -fq[1];
            y[2] = -fw;
        }
    }
    return n & 7;
}

// __rem_pio2f: x mod pi/2 into *y (in double precision), returning the quadrant.
int rem_pio2f(float x, double* y) {
    constexpr double toint = 1.5 / 0x1p-52; // 1.5 / DBL_EPSILON
    constexpr double pio4 = 0x1.921fb6p-1;
    constexpr double invpio2 = 6.36619772367581382433e-01; // 0x3FE45F30, 0x6DC9C883: 53 bits of 2/pi
    constexpr double pio2_1 = 1.57079631090164184570e+00;  // 0x3FF921FB, 0x50000000: 25 bits of pi/2
    constexpr double pio2_1t = 1.58932547735281966916e-08; // 0x3E5110b4, 0x611A6263: pi/2 - pio2_1
    uint32_t ui = bitsOf(x);
    double tx[1], ty[1];
    double fn;
    uint32_t ix;
    int n, sign, e0;

    ix = ui & 0x7fffffff;
    // 25+53 bit pi is good enough for medium size
    if (ix < 0x4dc90fdb) { // |x| ~< 2^28*(pi/2), medium size
        // Use a specialized rint() to get fn.
        fn = double(x) * invpio2 + toint - toint;
        n = int32_t(fn);
        *y = x - fn * pio2_1 - fn * pio2_1t;
        // Matters with directed rounding.
        if (__builtin_expect(*y < -pio4, 0)) {
            n--;
            fn--;
            *y = x - fn * pio2_1 - fn * pio2_1t;
        } else if (__builtin_expect(*y > pio4, 0)) {
            n++;
            fn++;
            *y = x - fn * pio2_1 - fn * pio2_1t;
        }
        return n;
    }
    if (ix >= 0x7f800000) { // x is inf or NaN
        *y = x - x;
        return 0;
    }
    // scale x into [2^23, 2^24-1]
    sign = ui >> 31;
    e0 = (ix >> 23) - (0x7f + 23); // e0 = ilogb(|x|)-23, positive
    tx[0] = asFloat(ix - (e0 << 23));
    n = rem_pio2_large(tx, ty, e0, 1, 0);
    if (sign) {
        *y = -ty[0];
        return -n;
    }
    *y = ty[0];
    return n;
}

// Small multiples of pi/2 rounded to double precision.
constexpr double pio2x1 = 1 * 1.57079632679489661923; // 0x3FF921FB, 0x54442D18
constexpr double pio2x2 = 2 * 1.57079632679489661923; // 0x400921FB, 0x54442D18
constexpr double pio2x3 = 3 * 1.57079632679489661923; // 0x4012D97C, 0x7F3321D2
constexpr double pio2x4 = 4 * 1.57079632679489661923; // 0x401921FB, 0x54442D18

// The rational approximation asinf and acosf share.
float asinR(float z) {
    constexpr float pS0 = 1.6666586697e-01f;
    constexpr float pS1 = -4.2743422091e-02f;
    constexpr float pS2 = -8.6563630030e-03f;
    constexpr float qS1 = -7.0662963390e-01f;
    float p, q;
    p = z * (pS0 + z * (pS1 + z * pS2));
    q = 1.0f + z * qS1;
    return p / q;
}

} // namespace

extern "C" {

float sinf(float x) {
    double y;
    uint32_t ix;
    int n, sign;

    ix = bitsOf(x);
    sign = ix >> 31;
    ix &= 0x7fffffff;

    if (ix <= 0x3f490fda) {    // |x| ~<= pi/4
        if (ix < 0x39800000) { // |x| < 2**-12
            // raise inexact if x!=0 and underflow if subnormal
            forceEval(ix < 0x00800000 ? x / 0x1p120f : x + 0x1p120f);
            return x;
        }
        return sindf(x);
    }
    if (ix <= 0x407b53d1) {     // |x| ~<= 5*pi/4
        if (ix <= 0x4016cbe3) { // |x| ~<= 3pi/4
            if (sign)
                return -cosdf(x + pio2x1);
            else
                return cosdf(x - pio2x1);
        }
        return sindf(sign ? -(x + pio2x2) : -(x - pio2x2));
    }
    if (ix <= 0x40e231d5) {     // |x| ~<= 9*pi/4
        if (ix <= 0x40afeddf) { // |x| ~<= 7*pi/4
            if (sign)
                return cosdf(x + pio2x3);
            else
                return -cosdf(x - pio2x3);
        }
        return sindf(sign ? x + pio2x4 : x - pio2x4);
    }

    // sin(Inf or NaN) is NaN
    if (ix >= 0x7f800000) return x - x;

    // general argument reduction needed
    n = rem_pio2f(x, &y);
    switch (n & 3) {
    case 0:
        return sindf(y);
    case 1:
        return cosdf(y);
    case 2:
        return sindf(-y);
    default:
        return -cosdf(y);
    }
}

float cosf(float x) {
    double y;
    uint32_t ix;
    unsigned n, sign;

    ix = bitsOf(x);
    sign = ix >> 31;
    ix &= 0x7fffffff;

    if (ix <= 0x3f490fda) {    // |x| ~<= pi/4
        if (ix < 0x39800000) { // |x| < 2**-12
            // raise inexact if x != 0
            forceEval(x + 0x1p120f);
            return 1.0f;
        }
        return cosdf(x);
    }
    if (ix <= 0x407b53d1) {  // |x| ~<= 5*pi/4
        if (ix > 0x4016cbe3) // |x|  ~> 3*pi/4
            return -cosdf(sign ? x + pio2x2 : x - pio2x2);
        else {
            if (sign)
                return sindf(x + pio2x1);
            else
                return sindf(pio2x1 - x);
        }
    }
    if (ix <= 0x40e231d5) {  // |x| ~<= 9*pi/4
        if (ix > 0x40afeddf) // |x| ~> 7*pi/4
            return cosdf(sign ? x + pio2x4 : x - pio2x4);
        else {
            if (sign)
                return sindf(-x - pio2x3);
            else
                return sindf(x - pio2x3);
        }
    }

    // cos(Inf or NaN) is NaN
    if (ix >= 0x7f800000) return x - x;

    // general argument reduction needed
    n = rem_pio2f(x, &y);
    switch (n & 3) {
    case 0:
        return cosdf(y);
    case 1:
        return sindf(-y);
    case 2:
        return -cosdf(y);
    default:
        return sindf(y);
    }
}

void sincosf(float x, float* sin, float* cos) {
    double y;
    float s, c;
    uint32_t ix;
    unsigned n, sign;

    ix = bitsOf(x);
    sign = ix >> 31;
    ix &= 0x7fffffff;

    // |x| ~<= pi/4
    if (ix <= 0x3f490fda) {
        // |x| < 2**-12
        if (ix < 0x39800000) {
            // raise inexact if x!=0 and underflow if subnormal
            forceEval(ix < 0x00100000 ? x / 0x1p120f : x + 0x1p120f);
            *sin = x;
            *cos = 1.0f;
            return;
        }
        *sin = sindf(x);
        *cos = cosdf(x);
        return;
    }

    // |x| ~<= 5*pi/4
    if (ix <= 0x407b53d1) {
        if (ix <= 0x4016cbe3) { // |x| ~<= 3pi/4
            if (sign) {
                *sin = -cosdf(x + pio2x1);
                *cos = sindf(x + pio2x1);
            } else {
                *sin = cosdf(pio2x1 - x);
                *cos = sindf(pio2x1 - x);
            }
            return;
        }
        // -sin(x+c) is not correct if x+c could be 0: -0 vs +0
        *sin = -sindf(sign ? x + pio2x2 : x - pio2x2);
        *cos = -cosdf(sign ? x + pio2x2 : x - pio2x2);
        return;
    }

    // |x| ~<= 9*pi/4
    if (ix <= 0x40e231d5) {
        if (ix <= 0x40afeddf) { // |x| ~<= 7*pi/4
            if (sign) {
                *sin = cosdf(x + pio2x3);
                *cos = -sindf(x + pio2x3);
            } else {
                *sin = -cosdf(x - pio2x3);
                *cos = sindf(x - pio2x3);
            }
            return;
        }
        *sin = sindf(sign ? x + pio2x4 : x - pio2x4);
        *cos = cosdf(sign ? x + pio2x4 : x - pio2x4);
        return;
    }

    // sin(Inf or NaN) is NaN
    if (ix >= 0x7f800000) {
        *sin = *cos = x - x;
        return;
    }

    // general argument reduction needed
    n = rem_pio2f(x, &y);
    s = sindf(y);
    c = cosdf(y);
    switch (n & 3) {
    case 0:
        *sin = s;
        *cos = c;
        break;
    case 1:
        *sin = c;
        *cos = -s;
        break;
    case 2:
        *sin = -s;
        *cos = -c;
        break;
    case 3:
    default:
        *sin = -c;
        *cos = s;
        break;
    }
}

float tanf(float x) {
    double y;
    uint32_t ix;
    unsigned n, sign;

    ix = bitsOf(x);
    sign = ix >> 31;
    ix &= 0x7fffffff;

    if (ix <= 0x3f490fda) {    // |x| ~<= pi/4
        if (ix < 0x39800000) { // |x| < 2**-12
            // raise inexact if x!=0 and underflow if subnormal
            forceEval(ix < 0x00800000 ? x / 0x1p120f : x + 0x1p120f);
            return x;
        }
        return tandf(x, 0);
    }
    if (ix <= 0x407b53d1) {   // |x| ~<= 5*pi/4
        if (ix <= 0x4016cbe3) // |x| ~<= 3pi/4
            return tandf((sign ? x + pio2x1 : x - pio2x1), 1);
        else
            return tandf((sign ? x + pio2x2 : x - pio2x2), 0);
    }
    if (ix <= 0x40e231d5) {   // |x| ~<= 9*pi/4
        if (ix <= 0x40afeddf) // |x| ~<= 7*pi/4
            return tandf((sign ? x + pio2x3 : x - pio2x3), 1);
        else
            return tandf((sign ? x + pio2x4 : x - pio2x4), 0);
    }

    // tan(Inf or NaN) is NaN
    if (ix >= 0x7f800000) return x - x;

    // argument reduction
    n = rem_pio2f(x, &y);
    return tandf(y, n & 1);
}

float asinf(float x) {
    constexpr double pio2 = 1.570796326794896558e+00;
    double s;
    float z;
    uint32_t hx, ix;

    hx = bitsOf(x);
    ix = hx & 0x7fffffff;
    if (ix >= 0x3f800000) {                     // |x| >= 1
        if (ix == 0x3f800000)                   // |x| == 1
            return float(x * pio2 + 0x1p-120f); // asin(+-1) = +-pi/2 with inexact
        return 0 / (x - x);                     // asin(|x|>1) is NaN
    }
    if (ix < 0x3f000000) { // |x| < 0.5
        // if 0x1p-126 <= |x| < 0x1p-12, avoid raising underflow
        if (ix < 0x39800000 && ix >= 0x00800000) return x;
        return x + x * asinR(x * x);
    }
    // 1 > |x| >= 0.5
    z = (1 - __builtin_fabsf(x)) * 0.5f;
    s = __builtin_sqrt(z);
    x = float(pio2 - 2 * (s + s * asinR(z)));
    if (hx >> 31) return -x;
    return x;
}

float acosf(float x) {
    constexpr float pio2_hi = 1.5707962513e+00f; // 0x3fc90fda
    constexpr float pio2_lo = 7.5497894159e-08f; // 0x33a22168
    float z, w, s, c, df;
    uint32_t hx, ix;

    hx = bitsOf(x);
    ix = hx & 0x7fffffff;
    // |x| >= 1 or nan
    if (ix >= 0x3f800000) {
        if (ix == 0x3f800000) {
            if (hx >> 31) return 2 * pio2_hi + 0x1p-120f;
            return 0;
        }
        return 0 / (x - x);
    }
    // |x| < 0.5
    if (ix < 0x3f000000) {
        if (ix <= 0x32800000) // |x| < 2**-26
            return pio2_hi + 0x1p-120f;
        return pio2_hi - (x - (pio2_lo - x * asinR(x * x)));
    }
    // x < -0.5
    if (hx >> 31) {
        z = (1 + x) * 0.5f;
        s = __builtin_sqrtf(z);
        w = asinR(z) * s - pio2_lo;
        return 2 * (pio2_hi - (s + w));
    }
    // x > 0.5
    z = (1 - x) * 0.5f;
    s = __builtin_sqrtf(z);
    df = asFloat(bitsOf(s) & 0xfffff000);
    c = (z - df * df) / (s + df);
    w = asinR(z) * s + c;
    return 2 * (df + w);
}

float atanf(float x) {
    static const float atanhi[] = {
        4.6364760399e-01f, // atan(0.5)hi 0x3eed6338
        7.8539812565e-01f, // atan(1.0)hi 0x3f490fda
        9.8279368877e-01f, // atan(1.5)hi 0x3f7b985e
        1.5707962513e+00f, // atan(inf)hi 0x3fc90fda
    };
    static const float atanlo[] = {
        5.0121582440e-09f, // atan(0.5)lo 0x31ac3769
        3.7748947079e-08f, // atan(1.0)lo 0x33222168
        3.4473217170e-08f, // atan(1.5)lo 0x33140fb4
        7.5497894159e-08f, // atan(inf)lo 0x33a22168
    };
    static const float aT[] = {
        3.3333328366e-01f, -1.9999158382e-01f, 1.4253635705e-01f, -1.0648017377e-01f, 6.1687607318e-02f,
    };
    float w, s1, s2, z;
    uint32_t ix, sign;
    int id;

    ix = bitsOf(x);
    sign = ix >> 31;
    ix &= 0x7fffffff;
    if (ix >= 0x4c800000) {            // if |x| >= 2**26
        if (ix > 0x7f800000) return x; // NaN
        z = atanhi[3] + 0x1p-120f;
        return sign ? -z : z;
    }
    if (ix < 0x3ee00000) {     // |x| < 0.4375
        if (ix < 0x39800000) { // |x| < 2**-12
            if (ix < 0x00800000)
                // raise underflow for subnormal x
                forceEval(x * x);
            return x;
        }
        id = -1;
    } else {
        x = __builtin_fabsf(x);
        if (ix < 0x3f980000) {     // |x| < 1.1875
            if (ix < 0x3f300000) { //  7/16 <= |x| < 11/16
                id = 0;
                x = (2.0f * x - 1.0f) / (2.0f + x);
            } else { // 11/16 <= |x| < 19/16
                id = 1;
                x = (x - 1.0f) / (x + 1.0f);
            }
        } else {
            if (ix < 0x401c0000) { // |x| < 2.4375
                id = 2;
                x = (x - 1.5f) / (1.0f + 1.5f * x);
            } else { // 2.4375 <= |x| < 2**26
                id = 3;
                x = -1.0f / x;
            }
        }
    }
    // end of argument reduction
    z = x * x;
    w = z * z;
    // break sum from i=0 to 10 aT[i]z**(i+1) into odd and even poly
    s1 = z * (aT[0] + w * (aT[2] + w * aT[4]));
    s2 = w * (aT[1] + w * aT[3]);
    if (id < 0) return x - x * (s1 + s2);
    z = atanhi[id] - ((x * (s1 + s2) - atanlo[id]) - x);
    return sign ? -z : z;
}

float atan2f(float y, float x) {
    constexpr float pi = 3.1415927410e+00f;     // 0x40490fdb
    constexpr float pi_lo = -8.7422776573e-08f; // 0xb3bbbd2e
    float z;
    uint32_t m, ix, iy;

    ix = bitsOf(x);
    iy = bitsOf(y);
    if ((ix & 0x7fffffff) > 0x7f800000 || (iy & 0x7fffffff) > 0x7f800000) // x or y is NaN
        return x + y;
    if (ix == 0x3f800000) // x=1.0
        return atanf(y);
    m = ((iy >> 31) & 1) | ((ix >> 30) & 2); // 2*sign(x)+sign(y)
    ix &= 0x7fffffff;
    iy &= 0x7fffffff;

    // when y = 0
    if (iy == 0) {
        switch (m) {
        case 0:
        case 1:
            return y; // atan(+-0,+anything)=+-0
        case 2:
            return pi; // atan(+0,-anything) = pi
        case 3:
            return -pi; // atan(-0,-anything) =-pi
        }
    }
    // when x = 0
    if (ix == 0) return m & 1 ? -pi / 2 : pi / 2;
    // when x is INF
    if (ix == 0x7f800000) {
        if (iy == 0x7f800000) {
            switch (m) {
            case 0:
                return pi / 4; // atan(+INF,+INF)
            case 1:
                return -pi / 4; // atan(-INF,+INF)
            case 2:
                return 3 * pi / 4; // atan(+INF,-INF)
            case 3:
                return -3 * pi / 4; // atan(-INF,-INF)
            }
        } else {
            switch (m) {
            case 0:
                return 0.0f; // atan(+...,+INF)
            case 1:
                return -0.0f; // atan(-...,+INF)
            case 2:
                return pi; // atan(+...,-INF)
            case 3:
                return -pi; // atan(-...,-INF)
            }
        }
    }
    // |y/x| > 0x1p26
    if (ix + (26 << 23) < iy || iy == 0x7f800000) return m & 1 ? -pi / 2 : pi / 2;

    // z = atan(|y/x|) with correct underflow
    if ((m & 2) && iy + (26 << 23) < ix) // |y/x| < 0x1p-26, x < 0
        z = 0.0;
    else
        z = atanf(__builtin_fabsf(y / x));
    switch (m) {
    case 0:
        return z; // atan(+,+)
    case 1:
        return -z; // atan(-,+)
    case 2:
        return pi - (z - pi_lo); // atan(+,-)
    default:                     // case 3
        return (z - pi_lo) - pi; // atan(-,-)
    }
}

} // extern "C"

#endif // __EMSCRIPTEN__
