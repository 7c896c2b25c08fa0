#pragma once

#include <vector>

/** Music whose every frequency is known, rendered at any scale of those frequencies: the same
    music at scale 432/440 is what an exact pitch shifter would make of it at scale 1. */
namespace SyntheticMusic
{
/** A harmonic note: harmonic h at amplitude / h, faded in and out over 20 ms, its pitch swinging
    vibratoCents either way at 5.5 Hz. */
struct Note
{
    double start;
    double duration;
    double fundamentalHz;
    int harmonics;
    double amplitude;
    double vibratoCents = 0.0;
};

/** A tune of notes from 0.5 to 0.9 s around G4, every other one with a wide vibrato when asked. */
std::vector<Note> melody (double seconds, bool withVibrato);

/** A bass line of half-second notes between C2 and A2. */
std::vector<Note> bassLine (double seconds);

/** Notes held over the whole length. */
std::vector<Note> heldChord (double seconds, const std::vector<double>& fundamentalsHz);

/** The notes, every frequency times scale. The instantaneous frequency is scaled and then
    integrated, so a vibrato keeps its rate and its depth in cents, as under a pitch shift. */
std::vector<float> render (const std::vector<Note>& notes, double seconds, double sampleRate, double scale);

/** Adds a loop of two beats a second: a kick (a sine falling from 150 to 50 Hz, its frequencies
    times scale) on the beat, a snare's noise between and hi-hat noise on every half beat. Noise
    has no frequency to scale: it is the same at every scale. */
void addDrumLoop (std::vector<float>& music, double sampleRate, double scale);

/** White noise, the same for the same seed. */
std::vector<float> noise (double seconds, double sampleRate, unsigned seed);
} // namespace SyntheticMusic
