/*
 * Holds the manual's whole text as one ordered table of sections, each a title and a body written
 * as a raw string literal, so line breaks and indentation reach the layout exactly as typed and a
 * backslash stays a literal character. sections() builds the table once and hands the same table
 * to every caller, with the entries in the order written here. Bodies carry no markup of their
 * own: structure comes only from blank lines, capital letters and runs of spaces.
 */
#include "ui/overlays/ManualComponent.h"

// The manual's text. Layout rules (see setStyledContent): prose lines run together into
// paragraphs, blank lines separate them, short all-capital lines are subheadings, and a label,
// two or more spaces and its text make a table row, continued on lines indented by spaces.
namespace vesk
{
// A static member, so it can be called without a manual being open. The reference points at a
// function-local static, built on the first call (C++ makes that first initialization thread-safe)
// and kept until the program ends, so callers may hold the reference or index into it freely. Each
// Section only points at string literals, which also live for the whole program, so copying a
// Section never copies its text.
const std::vector<ManualComponent::Section>& ManualComponent::sections()
{
    // Each body starts right after the opening parenthesis and ends right before the closing one,
    // so no body has a leading or trailing newline. Table rows keep single spaces inside a label,
    // as in "CC 64" or "PLS 1 / PLS 2", so the gap of two or more spaces after the label is the
    // first such run on the line. Continuation lines are indented to the text column: "Classic" is
    // 7 characters plus 2 spaces, so its text starts at column 9 and the next line opens with 9
    // spaces; "Modern" with 3 spaces lands on the same column.
    static const std::vector<Section> list{
        {"Getting Started", R"(Brennik is a chiptune synthesizer that recreates the sound chip of the
NES, the 2A03, together with the VRC6 expansion chip.

ENGINES
Pick the engine in the top bar:
Classic  one mono voice per hardware channel, shown as eight
         channel strips (five 2A03 voices and three VRC6 voices).
Modern   a polyphonic synth of up to 16 voices with two oscillators,
         an ADSR envelope, unison and portamento.

STARTING OUT
The quickest start is a preset. Open the full library with Browse, or
step through the sounds with the arrows beside the preset name.

Hover over any control to see a tooltip that says what it does.

When you change a sound, a mark appears next to the preset name to show
unsaved edits. Save keeps your version as a user preset.)"},

        {"The Chip", R"(The 2A03 has five voices: two pulse waves, a triangle, a noise
generator and 1-bit DPCM sample playback.

WHAT IS MODELLED
Triangle  the triangle has no volume control: it is on or off.
Volume    16 steps, 0 to 15, as on the chip.
Duty      the pulse width sets the timbre: 12.5, 25, 50 or 75 %.
Band      every voice is synthesized band-limited at the host's
          sample rate, so high notes stay clean.

THE VRC6 EXPANSION
The VRC6 adds two more pulse voices with 8 duty widths and a sawtooth.
Switch it on with the VRC6 switch in the top bar, or press Ctrl+V.)"},

        {"Classic Channels", R"(Each Classic voice has a channel strip.

PLS 1 / PLS 2  the pulse voices: duty and the sweep unit.
TRI            the triangle: pitch only, at its fixed volume.
NOISE          the noise voice: long or short mode and the period,
               with or without pitch tracking.
DPCM           the sample voice: the sample and its playback rate.
VRC6           two pulse voices with 8 duty widths and a sawtooth.

EVERY STRIP
VOL    the chip's own level, 0 to 15.
PAN    the voice's place in the stereo field.
MIX    the fader after the chip.
TRANS  transpose in semitones.)"},

        {"Modern Engine", R"(In Modern mode a polyphonic panel replaces the channel strips.

OSC A / OSC B  choose each oscillator's waveform; set B's level and
               its semitone detune.
ENVELOPE       attack, decay, sustain and release. Drag the nodes on
               the curve to shape it.
GLOBAL         number of voices, unison and detune, portamento, and
               velocity to filter.

MPE
The Modern engine answers MPE per note: pitch bend, slide on CC74 and
pressure each move only the note they belong to.)"},

        {"Wheels & MIDI Control", R"(The pitch wheel bends by the range set with the top bar's Bend
control; with MPE each note bends on its own. The mod wheel adds
vibrato, independent of the LFO.

DEFAULT CC MAP
CC 1   vibrato depth (the mod wheel)
CC 11  master volume
CC 64  sustain pedal
CC 71  filter resonance
CC 74  filter cutoff
CC 91  reverb mix
CC 93  chorus mix

MIDI LEARN
The top bar's MIDI panel has four user CC slots. Click Learn on a slot,
then turn a knob on your controller. A user mapping overrides the
default map for that controller.)"},

        {"The Jargon", R"(A few chip terms that appear across the editor.

Duty        the share of a pulse wave's cycle that is high; it sets
            the pulse's timbre.
Sweep       a pulse's automatic pitch slide: period (speed), shift
            (step size) and negate (direction).
Envelope    the chip's volume envelope: constant volume holds a level,
            otherwise the level decays; loop restarts the decay.
VOL vs MIX  VOL is the chip's own 0-15 level; MIX is a fader after it.
Transpose   shifts a voice in semitones.
NTSC / PAL  the console's timing: PAL runs slower and a little lower
            in pitch than NTSC.)"},

        {"Step Sequencer", R"(The SEQ tab holds tracker-style macros for each channel. Each
channel has three lanes:

VOL    volume per step, 0 to 15.
PITCH  pitch offset per step, up to 12 semitones up or down.
DUTY   the pulse width per step.

Draw values into the grid with the mouse. Each lane can loop, and every
new note restarts the pattern. The rate is set in Hz, or synced to the
host tempo.

In Modern mode the sequencer modulates the whole synth voice.)"},

        {"MIDI Modes", R"(The MIDI mode decides how incoming MIDI reaches the Classic channels.

Split  one MIDI channel per voice. Default map: 1 = PLS1, 2 = PLS2,
       3 = TRI, 10 = NOISE, 4 = DPCM, 5/6/7 = VRC6. Change it with
       the Ch button; Set as default keeps your map, and Include
       channel routing stores it with a saved preset.
Auto   notes cycle through the enabled channels, stealing the oldest.
Mono   everything plays on pulse 1.
Layer  every enabled channel plays every note.

The Modern engine ignores the MIDI modes.)"},

        {"Effects", R"(The FX tab holds the effects chain in signal order:

CRUSH   bit crusher.
FILTER  low-pass, high-pass or band-pass.
CHORUS  a stereo chorus.
DELAY   an echo, with tempo sync.
REVERB  a room.

Each section has an enable switch in its header. A soft limiter after
the chain keeps the output from clipping.)"},

        {"Presets & A/B", R"(Step through presets with the arrows beside the preset name. Browse
opens the library: the 126 factory presets plus your own.

Save keeps the current sound as a user preset. Import reads preset and
bank files, and also takes .vgm, .vgz and .nsf chip-music files;
Export writes the current preset to a file.

A-B COMPARE
A and B are two full-patch slots. The slot you leave keeps its edits;
the arrow copies the shown slot into the other. Loading a preset resets
both slots.

The mark next to the preset name shows unsaved edits.)"},

        {"VGM Import", R"(Import turns chip music into presets. Click Import and choose a
.vgm or .vgz register log, or an .nsf module.

Each distinct instrument found in the music becomes a user preset,
with its volume, pitch and duty envelopes in the step sequencer.

PAL-region files follow the PAL clock, and their macros run at 50 Hz.
NSF modules are played on a built-in 6502 emulation to find their
instruments.)"},

        {"Keyboard Shortcuts", R"(The computer keyboard plays the on-screen keyboard; these keys
steer the editor instead.

1-5           2A03 channel on/off
6-8           VRC6 channel on/off
[ ]           octave down / up
- =           velocity down / up
\             hold on/off
Left          previous preset
Right         next preset
Tab           focus next channel
Shift+Tab     focus previous channel
Ctrl+S        save preset
Ctrl+Shift+S  solo focused channel
Ctrl+Shift+M  mute focused channel
Esc           unsolo: every channel audible
Space         all notes off
Ctrl+V        VRC6 expansion on/off
Ctrl+F        full screen on/off

Solo and mute act on the channel focused with Tab. The octave keys
name the note the computer keyboard's lowest key plays; middle C
(MIDI note 60) is C4, on the on-screen keyboard's labels as well.

While the manual, the preset browser or a dialog is open, the keys
are its own: letters go into its search box and play no note.)"},

        {"About", R"(Brennik, a chiptune synthesizer.

Hover over any control for a tooltip. The search box above the
contents filters the sections by anything they mention.

REPORTING A PROBLEM
Write to support@quenlow.com with your operating system, your host,
and what was happening when the problem appeared.

UPDATES
The Updates button checks for a new version. Brennik also checks by
itself when you open it, at most once every 20 hours.
Upgrade downloads the installer, checks it against the published
SHA-256 checksum and runs it. Inside a host, quit the host when the
installer asks.

CRASH REPORTS
A crash report holds the version, your operating system and a stack
trace - nothing personal. Nothing is sent without your consent.)"},
    };
    // Returns the same object on every call; because the vector is const, callers can read it but
    // never add, remove or reorder sections, so an index into it stays valid for the life of the
    // program.
    return list;
}
} // namespace vesk
