// Helpers of the window tests: driving modal windows and finding the skin's windows.
#pragma once

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>

namespace vesmar::test {

// The first visible top-level window of type T, or nullptr.
template <class T>
T* VisibleWindow() {
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (auto* t = qobject_cast<T*>(w); t && t->isVisible()) return t;
  }
  return nullptr;
}

// The object that owns the pending actions of WhenShown; deleting its children cancels them.
inline QObject& PendingWindowActions() {
  static QObject* owner = new QObject;
  return *owner;
}

// Forgets the actions still waiting for their window (a failed test leaves some behind).
inline void CancelPendingWindowActions() {
  for (QObject* timer : PendingWindowActions().children()) delete timer;
}

// Runs `action` once a window of type T is visible (polled from the event loop, so it works
// while a modal loop runs). Gives up after `timeoutMs`. Actions on windows that follow one
// another are chained: each registers the next when it has run.
template <class T>
void WhenShown(std::function<void(T*)> action, int timeoutMs = 5000) {
  auto* timer = new QTimer(&PendingWindowActions());
  auto clock = std::make_shared<QElapsedTimer>();
  clock->start();
  QObject::connect(timer, &QTimer::timeout, timer, [timer, clock, action, timeoutMs] {
    T* window = VisibleWindow<T>();
    if (!window && clock->elapsed() < timeoutMs) return;
    timer->stop();
    timer->deleteLater();
    if (window) action(window);
  });
  timer->start(10);
}

}  // namespace vesmar::test
