/*
 * Announces changed texts of live controls through a WinEvent, at the pace kept for each control.
 * A new text is either told at once or left to a timer, which reads the text afresh when it fires,
 * so texts replaced in between are skipped. When another text of the window has been told, waiting
 * ones get their timers set anew.
 */
#include "polite_text.h"

#include <algorithm>
#include <chrono>

#include "dialog.h"
#include "dialog_window.h"

namespace {

constexpr UINT_PTR kPoliteTimer = 1;  // of the control's window, beside the dialog's own

PoliteText* PoliteOf(HWND control) {
  const auto* dialog =
      reinterpret_cast<const CDialogEx*>(::GetWindowLongPtrW(::GetParent(control), DWLP_USER));
  if (dialog == nullptr || dialog->Window() == nullptr) return nullptr;
  auto& polite = dialog->Window()->politeControls;
  const auto found = polite.find(::GetDlgCtrlID(control));
  return found != polite.end() ? &found->second : nullptr;
}

// The text as it is now; one told already, or none, is no news.
void Tell(HWND control, PoliteText& polite) {
  const std::wstring text = WindowText(control);
  if (text.empty() || text == polite.told) return;
  polite.told = text;
  ::NotifyWinEvent(kLiveRegionChanged, control, OBJID_CLIENT, CHILDID_SELF);
}

void CALLBACK TimeUp(HWND control, UINT, UINT_PTR id, DWORD);

void Arm(HWND control, const PoliteText& polite) {
  const auto due = polite.pace.Due();
  if (!due) return;
  // Rounded up so that the timer is not set short of the due time: 12.3 ms left gives 13. A due
  // time already past gives zero or less, which is raised to the minimum.
  const auto wait =
      std::chrono::ceil<std::chrono::milliseconds>(*due - LiveThrottle::Clock::now()).count();
  ::SetTimer(control, kPoliteTimer,
             static_cast<UINT>(std::max<long long>(wait, USER_TIMER_MINIMUM)), &TimeUp);
}

void CALLBACK TimeUp(HWND control, UINT, UINT_PTR id, DWORD) {
  ::KillTimer(control, id);
  PoliteText* polite = PoliteOf(control);
  if (polite == nullptr) return;
  if (polite->pace.Elapsed(LiveThrottle::Clock::now())) {
    Tell(control, *polite);
  } else {
    Arm(control, *polite);  // put off meanwhile
  }
}

}  // namespace

void TellPolitely(HWND control, PoliteText& polite) {
  if (polite.pace.Changed(LiveThrottle::Clock::now())) {
    Tell(control, polite);
  } else {
    Arm(control, polite);
  }
}

void HoldPoliteTexts(DialogWindow& window) {
  for (auto& [id, polite] : window.politeControls) {
    const bool pending = polite.pace.Due().has_value();
    polite.pace.OtherTold(LiveThrottle::Clock::now());
    // Setting a timer with the same window and id replaces the running one, so a control has at
    // most one pending.
    if (pending) Arm(::GetDlgItem(window.hwnd, id), polite);
  }
}
