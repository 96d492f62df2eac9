#include "toolkit/queue_watch.h"

#include <QSocketNotifier>

#include "engine/database.h"
#include "engine/queue_news.h"
#include "toolkit/record_model.h"

namespace toolkit {

QueueWatch::QueueWatch(RecordModel *records) : QObject(records), records_(records) {
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, &QueueWatch::look);
    connect(records_, &QAbstractItemModel::modelReset, this, &QueueWatch::follow);
    // Right after the screen's own writes: they become the mark before any later look, where a
    // checkpoint another connection of this program makes could pass for another desk's write.
    connect(records_, &RecordModel::repositioned, this, &QueueWatch::lookAfterOwnWrite);
    connect(records_, &QAbstractItemModel::rowsInserted, this, &QueueWatch::lookAfterOwnWrite);
    connect(records_, &QAbstractItemModel::rowsRemoved, this, &QueueWatch::lookAfterOwnWrite);
}

void QueueWatch::lookAfterOwnWrite() {
    if (source_ && !news_)
        look();
}

QueueWatch::~QueueWatch() = default;

bool QueueWatch::listening() const {
    return source_ && source_->listening();
}

void QueueWatch::follow() {
    news_ = false;
    engine::Database *db = records_->database();
    if (!records_->isOpen() || !db) {
        stop();
        return;
    }
    if (source_) {
        source_->seen();
    } else {
        source_ = std::make_unique<engine::QueueNews>(records_->database()->shared_from_this(),
                                                      records_->recordSource().from());
    }
    look();
}

void QueueWatch::look() {
    if (!source_)
        return;
    if (source_->changed() && !news_) {
        news_ = true;
        emit changed();
    }
    if (!source_)
        return; // a handler of changed() closed the model
    // A lost session shows as no socket at once, so a new one on the same number gets a new notifier.
    const int fd = source_->socket();
    if (!socket_ || socket_->socket() != fd) {
        dropSocket();
        if (fd >= 0) {
            socket_ = new QSocketNotifier(fd, QSocketNotifier::Read, this);
            connect(socket_, &QSocketNotifier::activated, this, &QueueWatch::look);
        }
    }
    const int next = source_->nextCheckMs();
    if (next >= 0)
        timer_.start(next);
    else
        timer_.stop();
}

// Perhaps from the notifier's own signal: it goes once that is over.
void QueueWatch::dropSocket() {
    if (!socket_)
        return;
    socket_->setEnabled(false);
    socket_->deleteLater();
    socket_ = nullptr;
}

void QueueWatch::stop() {
    timer_.stop();
    dropSocket();
    source_.reset();
}

} // namespace toolkit
