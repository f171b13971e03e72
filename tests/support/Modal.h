#pragma once

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>

// Modal windows run their own event loop: a test acts on one from a timer started before the
// click that opens it. Gives up after a while, closing what is open, so that no test hangs.
// The returned flag tells whether `act` ran.
template <typename Window>
std::shared_ptr<bool> WhenModal(std::function<void(Window*)> act, int timeoutMs = 5000)
{
    auto acted = std::make_shared<bool>(false);
    auto* timer = new QTimer;
    auto clock = std::make_shared<QElapsedTimer>();
    clock->start();
    QObject::connect(timer, &QTimer::timeout, [=] {
        QWidget* modal = QApplication::activeModalWidget();
        if (auto* window = qobject_cast<Window*>(modal); window && window->isVisible()) {
            timer->stop();
            timer->deleteLater();
            *acted = true;
            act(window);
        } else if (clock->elapsed() > timeoutMs) {
            timer->stop();
            timer->deleteLater();
            if (modal)
                modal->close();
        }
    });
    timer->start(10);
    return acted;
}
