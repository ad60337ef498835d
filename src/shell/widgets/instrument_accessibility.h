#pragma once
// What screen readers and desktop automation see of the instruments: each instrument widget
// describes itself through Qt's accessibility interface with a role, the name its window gives it
// (QWidget::accessibleName), and its value as the text it draws ("23.5℃", "0400", "on", "23:27:08").
// Readouts, odometers, lamps, rotary switches and the clock are static texts whose text is what they
// draw; gauges, thermometers and the LED bar report their position as a number with its range; an
// LED switch is a check box, checked while lit.
//
//     widgets::InstallInstrumentAccessibility();   // once, before the window is built
//     ...
//     void Odometer::SetValue(double v) { ...; update(); NoteShownValueChanged(this); }
//
// Change events follow what is drawn: an instrument notes a change only where it repaints for a new
// value, and the notes of one handler are sent together once it has returned, one event per
// instrument whose value text then differs from the last one sent: a text update for the static
// texts, a value change for the scales, a change of the checked state for an LED switch. An
// instrument that is not visible (hidden, or on a page not on show) sends none. Without an
// accessibility client a note costs one check.
#include <functional>

class QAccessibleEvent;
class QWidget;

namespace kelvane::widgets {

// Registers the accessible interfaces of the instrument widgets; safe to call more than once.
void InstallInstrumentAccessibility();

// An instrument's drawn value has changed.
void NoteShownValueChanged(QWidget* instrument);

// Receives the change events instead of the platform's accessibility bridge, and makes the
// notes count as if a client were listening (tests). An empty function restores the bridge.
void SetValueEventSink(std::function<void(QAccessibleEvent&)> sink);

// Sends the pending change events now rather than from the event loop.
void SendPendingValueEvents();

} // namespace kelvane::widgets
