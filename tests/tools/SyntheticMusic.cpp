/*
 * Renders synthetic notes and drums into float buffers whose every tonal frequency is known.
 * melody, bassLine and heldChord only build note lists. render zeroes a buffer and adds each note
 * with addNote, and addDrumLoop then adds kicks and seeded noise bursts to an already rendered
 * buffer. scale multiplies each frequency as the phase advances, so one note list rendered at two
 * scales gives the same music pitch-shifted. Samples that would fall past the buffer's end are
 * dropped.
 */
#include "SyntheticMusic.h"

#include <algorithm>
#include <cmath>
#include <random>

namespace SyntheticMusic
{
namespace
{
constexpr double twoPi = 6.283185307179586476925286766559;
constexpr double fadeSeconds = 0.02;
constexpr double vibratoHz = 5.5;

void addNote (std::vector<float>& music, double sampleRate, const Note& note, double scale)
{
    // Start and length are truncated to whole samples, and a note running past the buffer is cut
    // off at its end.
    const auto first = (std::size_t) (note.start * sampleRate);
    const auto length = (std::size_t) (note.duration * sampleRate);
    const double fade = fadeSeconds * sampleRate;
    double phase = 0.0;

    for (std::size_t i = 0; i < length && first + i < music.size(); ++i)
    {
        // At 48000 Hz the fade is 960 samples: sample 480 gets 0.5, and the last sample (length -
        // i = 1) gets about 0.001, so the note starts and stops without a step.
        const double envelope = std::min ({ 1.0, (double) i / fade, (double) (length - i) / fade });
        double sum = 0.0;
        // Harmonic h uses h times the fundamental's phase at 1/h of its level, so a vibrato moves
        // every harmonic by the same number of cents.
        for (int h = 1; h <= note.harmonics; ++h)
            sum += std::sin (h * phase) / h;
        music[first + i] += (float) (note.amplitude * envelope * sum);

        // The swing is in cents, and exp2 (swing / 1200) turns it into a ratio: 50 cents gives
        // about 1.029.
        const double swing = note.vibratoCents * std::sin (twoPi * vibratoHz * (double) i / sampleRate);
        // The scaled instantaneous frequency is integrated into the phase, and fmod keeps the
        // phase in [0, 2π), so precision does not wear away over long notes.
        phase = std::fmod (phase + twoPi * note.fundamentalHz * scale * std::exp2 (swing / 1200.0) / sampleRate, twoPi);
    }
}

void addNoiseBurst (std::vector<float>& music, double sampleRate, double start, double decaySeconds, double amplitude,
                    unsigned seed)
{
    // A fixed seed gives the same burst on every render, so the shifted and unshifted renders
    // carry identical noise.
    std::mt19937 generator (seed);
    std::uniform_real_distribution<double> uniform (-1.0, 1.0);
    const auto first = (std::size_t) (start * sampleRate);

    // The burst lasts six decay times, by which point the envelope exp (-6) has fallen to about
    // 0.25%.
    for (std::size_t i = 0; i < (std::size_t) (6.0 * decaySeconds * sampleRate) && first + i < music.size(); ++i)
        music[first + i] += (float) (amplitude * std::exp (-(double) i / sampleRate / decaySeconds) * uniform (generator));
}

void addKick (std::vector<float>& music, double sampleRate, double start, double scale)
{
    const auto first = (std::size_t) (start * sampleRate);
    double phase = 0.0;

    for (std::size_t i = 0; i < (std::size_t) (0.4 * sampleRate) && first + i < music.size(); ++i)
    {
        const double time = (double) i / sampleRate;
        music[first + i] += (float) (0.6 * std::exp (-time / 0.12) * std::sin (phase));
        // The frequency starts at 150 * scale Hz and falls toward 50 * scale Hz; 30 ms in, it is
        // about 86.8 Hz at scale 1.
        phase += twoPi * scale * (50.0 + 100.0 * std::exp (-time / 0.03)) / sampleRate;
    }
}
} // namespace

std::vector<Note> melody (double seconds, bool withVibrato)
{
    // Semitones above 392 Hz: 12 reaches 784 Hz.
    constexpr double semitones[] = { 0, 2, 4, 5, 7, 5, 4, 2, 0, 7, 12, 9 };
    constexpr double durations[] = { 0.5, 0.75, 0.6, 0.9, 0.5, 0.7, 0.6, 0.8, 0.5, 0.6, 0.7, 0.85 };
    std::vector<Note> notes;
    double start = 0.0;

    // Notes are added until one starts at or past seconds, so the last note may run beyond the
    // end; render cuts it off.
    for (std::size_t i = 0; start < seconds; ++i)
    {
        const auto step = i % std::size (semitones);
        const double vibrato = withVibrato && i % 2 == 1 ? 50.0 : 0.0;
        // Eight harmonics at amplitude 0.2, with odd-numbered notes swinging 50 cents when vibrato
        // is asked for.
        notes.push_back ({ start, durations[step], 392.0 * std::exp2 (semitones[step] / 12.0), 8, 0.2, vibrato });
        start += durations[step];
    }

    return notes;
}

std::vector<Note> bassLine (double seconds)
{
    constexpr double fundamentals[] = { 65.41, 98.0, 110.0, 87.31, 73.42, 98.0, 65.41, 82.41 };
    std::vector<Note> notes;

    // One note every 0.5 s: 8 s gives 16 notes, which is the fundamentals pattern twice.
    for (std::size_t i = 0; 0.5 * (double) i < seconds; ++i)
        notes.push_back ({ 0.5 * (double) i, 0.5, fundamentals[i % std::size (fundamentals)], 5, 0.25 });

    return notes;
}

std::vector<Note> heldChord (double seconds, const std::vector<double>& fundamentalsHz)
{
    std::vector<Note> notes;
    for (const double fundamental : fundamentalsHz)
        notes.push_back ({ 0.0, seconds, fundamental, 6, 0.1 });
    return notes;
}

std::vector<float> render (const std::vector<Note>& notes, double seconds, double sampleRate, double scale)
{
    // A zeroed buffer of seconds * sampleRate samples, for example 352800 samples for 8 s at 44100
    // Hz.
    std::vector<float> music ((std::size_t) (seconds * sampleRate));
    for (const auto& note : notes)
        addNote (music, sampleRate, note, scale);
    return music;
}

void addDrumLoop (std::vector<float>& music, double sampleRate, double scale)
{
    const double seconds = (double) music.size() / sampleRate;

    // One beat every 0.5 s over the buffer's own length; the seeds 1000, 2000 and 3000 plus the
    // beat give each burst its own fixed noise.
    for (unsigned beat = 0; 0.5 * beat < seconds; ++beat)
    {
        const double start = 0.5 * beat;
        addKick (music, sampleRate, start, scale);
        // A snare burst with a 60 ms decay sits halfway through the beat, and hi-hat bursts with a
        // 15 ms decay fall at its quarter and three-quarter points.
        addNoiseBurst (music, sampleRate, start + 0.25, 0.06, 0.3, 1000 + beat);
        addNoiseBurst (music, sampleRate, start + 0.125, 0.015, 0.15, 2000 + beat);
        addNoiseBurst (music, sampleRate, start + 0.375, 0.015, 0.15, 3000 + beat);
    }
}

std::vector<float> noise (double seconds, double sampleRate, unsigned seed)
{
    std::mt19937 generator (seed);
    // The same seed gives the same samples.
    std::uniform_real_distribution<float> uniform (-0.5f, 0.5f);
    std::vector<float> samples ((std::size_t) (seconds * sampleRate));
    for (auto& sample : samples)
        sample = uniform (generator);
    return samples;
}
} // namespace SyntheticMusic
