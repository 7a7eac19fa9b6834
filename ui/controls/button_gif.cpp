/*
 * Decodes a GIF into frames with delays and paints the current frame scaled to fit the button,
 * centred, keeping its aspect ratio. The timer never changes the frame itself. Its timeout sets
 * advance_ and asks for a repaint, and paintEvent steps the frame, so frames advance only when
 * painted. While playing, paintEvent restarts the timer with the shown frame's delay. Setting the
 * dynamic property "normalgiffile" loads a GIF from the skin archive.
 */
#include "ui/controls/button_gif.h"

#include <QBuffer>
#include <QDynamicPropertyChangeEvent>
#include <QImageReader>
#include <QPainter>

#include "toolkit/skin_archive.h"

namespace vesmar {
namespace {

// Frames that ask for no delay are shown for the usual tenth of a second, as browsers do.
constexpr int kDefaultDelayMs = 100;
// Caps the decoded frames, bounding memory for a very long GIF.
constexpr int kMaxFrames = 1000;

}  // namespace

ButtonGif::ButtonGif(QWidget* parent) : QPushButton(parent) {
  timer_.setTimerType(Qt::PreciseTimer);
  connect(&timer_, &QTimer::timeout, this, [this] {
    advance_ = true;
    update();
  });
}

void ButtonGif::SetGif(const QString& file) {
  if (file.isEmpty()) return;
  SetGifData(SkinArchive::Instance().Read(file));
}

void ButtonGif::SetGifData(QByteArray bytes) {
  timer_.stop();
  frames_.clear();
  current_ = 0;
  advance_ = false;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer, "gif");
  while (frames_.size() < kMaxFrames) {
    QImage image = reader.read();
    if (image.isNull()) break;
    const int delay = reader.nextImageDelay();
    // A delay of 10 ms or less becomes 100; for example, 0 gives 100 and 20 stays 20.
    frames_.append({image, delay > 10 ? delay : kDefaultDelayMs});
  }
  update();
}

int ButtonGif::FrameDelay(int frame) const {
  return frame >= 0 && frame < frames_.size() ? frames_[frame].delayMs : -1;
}

void ButtonGif::Play() {
  playing_ = true;
  // With no frames the timer still ticks, and painting falls back to the plain button.
  timer_.start(frames_.isEmpty() ? kDefaultDelayMs : frames_[current_].delayMs);
}

void ButtonGif::Stop() {
  playing_ = false;
  timer_.stop();
  update();
}

void ButtonGif::paintEvent(QPaintEvent* event) {
  if (frames_.isEmpty()) {
    QPushButton::paintEvent(event);
    return;
  }
  if (advance_) {
    advance_ = false;
    // Wraps to the start: with 3 frames, frame 2 is followed by 0.
    current_ = (current_ + 1) % static_cast<int>(frames_.size());
  }
  const Frame& frame = frames_[current_];
  QPainter painter(this);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  QSize size = frame.image.size();
  // For example, a 100x50 image in a 40x40 button is drawn at 40x20, centred.
  size.scale(rect().size(), Qt::KeepAspectRatio);
  QRect target(QPoint(0, 0), size);
  target.moveCenter(rect().center());
  painter.drawImage(target, frame.image);
  // The timer is restarted only when the delay changes, so runs of equal delays keep it running
  // undisturbed.
  if (playing_ && timer_.interval() != frame.delayMs) timer_.start(frame.delayMs);
}

bool ButtonGif::event(QEvent* event) {
  if (event->type() == QEvent::DynamicPropertyChange &&
      static_cast<QDynamicPropertyChangeEvent*>(event)->propertyName() == "normalgiffile") {
    SetGif(property("normalgiffile").toString());
  }
  return QPushButton::event(event);
}

}  // namespace vesmar
