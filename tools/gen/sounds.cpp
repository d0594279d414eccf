#include "tools/gen/sounds.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>

namespace gen {
namespace {

constexpr int kRate = kSoundRate;

int samples_for_ms(int ms) { return kRate * ms / 1000; }

// Phase step of an oscillator at `milli_hz` thousandths of a hertz, for a
// phase that wraps at 2^32.
std::uint32_t phase_step(std::int64_t milli_hz) {
  return static_cast<std::uint32_t>((milli_hz << 32) / (kRate * 1000LL));
}

// A sine-like wave from two parabolas: -32768..32768 over one turn of the
// phase.
std::int32_t wave_sine(std::uint32_t phase) {
  const std::int32_t t = static_cast<std::int32_t>((phase >> 16) & 0x7FFF);
  const std::int32_t v = (t * (32768 - t)) >> 13;  // 0..32768
  return (phase & 0x80000000u) ? -v : v;
}

std::int32_t wave_square(std::uint32_t phase) {
  return (phase & 0x80000000u) ? -32767 : 32767;
}

// The frequency a sweep reaches at sample i of n, from f0 to f1 (milli-hertz),
// falling or rising fast at first and slowly at the end (quadratic ease).
std::int64_t sweep(std::int64_t f0, std::int64_t f1, int i, int n) {
  const std::int64_t u = n - i;  // n .. 1
  return f1 + (f0 - f1) * u * u / (static_cast<std::int64_t>(n) * n);
}

// The same sweep along a straight line.
std::int64_t sweep_linear(std::int64_t f0, std::int64_t f1, int i, int n) {
  return f0 + (f1 - f0) * i / n;
}

struct Noise {
  std::uint32_t state;
  // White noise, -32768..32767.
  std::int32_t next() {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return static_cast<std::int32_t>(state >> 16) - 32768;
  }
};

// One-pole low-pass: `coeff` of 65536 passes everything, small values keep
// only the rumble.
struct LowPass {
  std::int64_t y = 0;
  std::int32_t step(std::int32_t x, std::int32_t coeff) {
    y += ((x - y) * coeff) >> 16;
    return static_cast<std::int32_t>(y);
  }
};

// An exponential decay: level 1 << 24 at the start, losing 1 / 2^shift of
// itself every sample.
struct Decay {
  std::int64_t level = 1 << 24;
  int shift;
  // The current level, 0..65536.
  std::int32_t step() {
    level -= level >> shift;
    return static_cast<std::int32_t>(level >> 8);
  }
};

// Turns the raw signal into the sound: DC removed, scaled to 70 % of full
// scale at its peak, a 2 ms fade-in and a fade-out over the last `fade_ms`
// ending on silence, so that the sound neither starts nor stops with a click.
Samples finish(const std::vector<std::int32_t>& raw, int fade_ms) {
  std::vector<std::int64_t> v(raw.begin(), raw.end());
  // High-pass (DC blocker), then take off what mean is left.
  std::int64_t prev_x = 0, prev_y = 0;
  for (std::int64_t& s : v) {
    const std::int64_t y = s - prev_x + ((prev_y * 32604) >> 15);
    prev_x = s;
    prev_y = y;
    s = y;
  }
  std::int64_t sum = 0;
  for (std::int64_t s : v) sum += s;
  const std::int64_t mean =
      v.empty() ? 0 : sum / static_cast<std::int64_t>(v.size());
  std::int64_t peak = 1;
  for (std::int64_t& s : v) {
    s -= mean;
    peak = std::max<std::int64_t>(peak, std::abs(s));
  }
  const std::int64_t target = 32767 * 7 / 10;
  const std::int64_t n = static_cast<std::int64_t>(v.size());
  const std::int64_t fade_in = samples_for_ms(2);
  const std::int64_t fade_out = samples_for_ms(fade_ms);
  Samples out(v.size());
  for (std::int64_t i = 0; i < n; ++i) {
    std::int64_t s = v[i] * target / peak;
    if (i < fade_in) s = s * i / fade_in;
    const std::int64_t left = n - 1 - i;  // samples after this one
    if (left < fade_out) s = s * left / fade_out;
    out[i] = static_cast<std::int16_t>(s);
  }
  return out;
}

}  // namespace

Samples fire_sound() {
  // 120 ms: a bright tone diving from 2.4 kHz to 500 Hz, dying away fast.
  const int n = samples_for_ms(120);
  std::vector<std::int32_t> raw(n);
  std::uint32_t phase = 0;
  LowPass soften;
  for (int i = 0; i < n; ++i) {
    phase += phase_step(sweep(2400000, 500000, i, n));
    const std::int32_t tone =
        (wave_sine(phase) * 3 + wave_square(phase) * 2) / 5;
    const std::int32_t env =
        65536 -
        static_cast<std::int32_t>(static_cast<std::int64_t>(i) * 65536 / n);
    raw[i] = static_cast<std::int32_t>(
        (static_cast<std::int64_t>(soften.step(tone, 30000)) * env) >> 16);
  }
  return finish(raw, 10);
}

Samples bomb_sound() {
  // 420 ms: a whistle falling from 1.6 kHz to 420 Hz with a slight warble.
  const int n = samples_for_ms(420);
  std::vector<std::int32_t> raw(n);
  std::uint32_t phase = 0, lfo = 0;
  const int attack = samples_for_ms(25);
  for (int i = 0; i < n; ++i) {
    lfo += phase_step(9000);
    const std::int64_t f = sweep_linear(1600000, 420000, i, n);
    const std::int64_t warble = f * wave_sine(lfo) / (32768 * 30);
    phase += phase_step(f + warble);
    std::int32_t env = 65536;
    if (i < attack) env = static_cast<std::int32_t>(65536LL * i / attack);
    raw[i] = static_cast<std::int32_t>(
        (static_cast<std::int64_t>(wave_sine(phase)) * env) >> 16);
  }
  return finish(raw, 60);
}

Samples hit_sound() {
  // 80 ms: a muffled knock, a low thump under a burst of dark noise.
  const int n = samples_for_ms(80);
  std::vector<std::int32_t> raw(n);
  Noise noise{0x0000C1C4u};
  LowPass dark;
  Decay env{.shift = 8};
  std::uint32_t phase = 0;
  for (int i = 0; i < n; ++i) {
    phase += phase_step(sweep(220000, 90000, i, n));
    const std::int32_t e = env.step();
    const std::int32_t s =
        dark.step(noise.next(), 9000) + wave_sine(phase) * 2 / 3;
    raw[i] =
        static_cast<std::int32_t>((static_cast<std::int64_t>(s) * e) >> 16);
  }
  return finish(raw, 15);
}

Samples hit_obj_sound() {
  // 500 ms: a blast of noise that darkens as it fades, over a falling boom.
  const int n = samples_for_ms(500);
  std::vector<std::int32_t> raw(n);
  Noise noise{0x00B00Bu};
  LowPass body;
  Decay env{.shift = 11};
  Decay boom_env{.shift = 10};
  std::uint32_t phase = 0;
  for (int i = 0; i < n; ++i) {
    const std::int32_t coeff =
        static_cast<std::int32_t>(sweep(30000, 2500, i, n));
    phase += phase_step(sweep(110000, 35000, i, n));
    const std::int32_t crash = body.step(noise.next(), coeff);
    const std::int32_t boom = static_cast<std::int32_t>(
        (static_cast<std::int64_t>(wave_sine(phase)) * boom_env.step()) >> 16);
    raw[i] = static_cast<std::int32_t>(
        (static_cast<std::int64_t>(crash * 2 + boom) * env.step()) >> 16);
  }
  return finish(raw, 80);
}

Samples dead_sound() {
  // 1.2 s: the ship breaking up, a first blast, a second one a moment later,
  // then a long rumble with crackles in it.
  const int n = samples_for_ms(1200);
  std::vector<std::int32_t> raw(n);
  Noise noise{0xDEADu};
  Noise crackle{0x5A5A5Au};
  LowPass body, rumble;
  Decay env{.shift = 13};
  Decay boom_env{.shift = 11};
  const int second = samples_for_ms(160);
  Decay second_env{.shift = 11};
  std::uint32_t phase = 0;
  for (int i = 0; i < n; ++i) {
    const std::int32_t w = noise.next();
    const std::int32_t coeff =
        static_cast<std::int32_t>(sweep(24000, 1800, i, n));
    std::int64_t s = body.step(w, coeff) * 2 + rumble.step(w, 900) * 5;
    phase += phase_step(sweep(80000, 28000, i, n));
    s += (static_cast<std::int64_t>(wave_sine(phase)) * boom_env.step()) >> 16;
    if (i >= second)
      s += (static_cast<std::int64_t>(body.y) * 2 * second_env.step()) >> 16;
    // Now and then a short crackle.
    if ((crackle.next() & 0x1FF) == 0) s += crackle.next() / 2;
    raw[i] = static_cast<std::int32_t>((s * env.step()) >> 16);
  }
  return finish(raw, 200);
}

Samples rocket_sound() {
  // 600 ms: noise through a widening filter and a rising tone, swelling and
  // then fading as the rocket climbs away.
  const int n = samples_for_ms(600);
  std::vector<std::int32_t> raw(n);
  Noise noise{0x0C0FFEEu};
  LowPass air, air2;
  std::uint32_t phase = 0;
  const int swell = samples_for_ms(350);
  for (int i = 0; i < n; ++i) {
    const std::int32_t coeff =
        static_cast<std::int32_t>(sweep_linear(1500, 22000, i, n));
    const std::int32_t hiss = air2.step(air.step(noise.next(), coeff), coeff);
    phase += phase_step(sweep_linear(180000, 700000, i, n));
    std::int32_t env;
    if (i < swell)
      env = static_cast<std::int32_t>(65536LL * i / swell);
    else
      env = static_cast<std::int32_t>(65536LL * (n - i) / (n - swell));
    const std::int64_t s = hiss * 3 + wave_sine(phase) / 5;
    raw[i] = static_cast<std::int32_t>((s * env) >> 16);
  }
  return finish(raw, 60);
}

}  // namespace gen
