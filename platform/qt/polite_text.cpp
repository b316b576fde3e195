/*
 * Decides when a label's changed text is announced. A label gets its PolitePacer on first use,
 * which asks LiveThrottle whether to tell now; otherwise a single timer waits for the due time.
 * The text is read from the label only at the telling, so texts replaced in between are skipped.
 */
#include "polite_text.h"

#include <QLabel>
#include <QTimer>
#include <algorithm>
#include <chrono>

#include "announcer.h"
#include "live_throttle.h"

namespace {

// Beside its label, whose life it shares: the pace and the timer that tells
// a pending text.
class PolitePacer : public QObject {
 public:
  explicit PolitePacer(QLabel* label)
      : QObject(label),
        label_(label),
        pace_(std::chrono::milliseconds(label->property(kPoliteIntervalProperty).toInt())) {
    timer_.setSingleShot(true);
    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, this, &PolitePacer::TimeUp);
  }

  void Changed() {
    if (pace_.Changed(LiveThrottle::Clock::now())) {
      Tell();
    } else {
      Arm();
    }
  }

  void OtherTold() {
    pace_.OtherTold(LiveThrottle::Clock::now());
    if (timer_.isActive()) Arm();
  }

 private:
  void TimeUp() {
    if (pace_.Elapsed(LiveThrottle::Clock::now())) {
      Tell();
    } else {
      Arm();  // put off meanwhile
    }
  }

  void Arm() {
    const auto due = pace_.Due();
    if (!due) return;
    // Rounded up so that the timer is not set short of the due time: 10.2 ms left becomes 11.
    const auto wait =
        std::chrono::ceil<std::chrono::milliseconds>(*due - LiveThrottle::Clock::now());
    timer_.start(std::max(wait, std::chrono::milliseconds(0)));
  }

  // The text as it is now; one told already, or none, is no news.
  void Tell() {
    const QString text = label_->text();
    // A text that changes from A to B and back to A within one interval is therefore not repeated.
    if (text.isEmpty() || text == told_) return;
    told_ = text;
    Announce(label_, SpokenText(text));
  }

  QLabel* label_;
  LiveThrottle pace_;
  QTimer timer_;
  QString told_;
};

PolitePacer* PacerOf(QLabel* label) {
  // The interval is read when the pacer is made, so the property must be set before this first
  // runs for the label.
  auto* pacer = label->findChild<PolitePacer*>(QString(), Qt::FindDirectChildrenOnly);
  return pacer != nullptr ? pacer : new PolitePacer(label);
}

}  // namespace

void AnnouncePolitely(QLabel* label) { PacerOf(label)->Changed(); }

void HoldPoliteTexts(QWidget* window) {
  for (QLabel* label : window->findChildren<QLabel*>()) {
    if (label->property(kPoliteIntervalProperty).toInt() > 0) PacerOf(label)->OtherTold();
  }
}
