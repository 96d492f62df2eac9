#include "toolkit/idle_checkpoint.h"

#include <algorithm>

#include "engine/database.h"

namespace toolkit {

IdleCheckpoint::IdleCheckpoint() {
    timer_.setSingleShot(true);
    timer_.setInterval(kIdleMs);
    connect(&timer_, &QTimer::timeout, this, &IdleCheckpoint::checkpointNow);
    watch_.setInterval(kIdleMs);
    connect(&watch_, &QTimer::timeout, this, [] { engine::DBEngine::instance().checkpointLeftOver(); });
    watch_.start();
    previousListener_ = engine::DBEngine::instance().setWriteListener([this] {
        // A write on another thread restarts the timer on this object's thread.
        QMetaObject::invokeMethod(this, [this] {
            timer_.setInterval(kIdleMs);
            timer_.start();
        });
    });
}

IdleCheckpoint::~IdleCheckpoint() {
    engine::DBEngine::instance().setWriteListener(std::move(previousListener_));
    engine::DBEngine::instance().checkpointWritten();
}

void IdleCheckpoint::checkpointNow() {
    if (engine::DBEngine::instance().checkpointWritten())
        return;
    // Another program writes or still reads an older version: try again, less often the longer it lasts.
    timer_.setInterval(std::min(timer_.interval() * 2, kLongestRetryMs));
    timer_.start();
}

} // namespace toolkit
