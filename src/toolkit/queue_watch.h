#pragma once
#include <QObject>
#include <QTimer>
#include <memory>

class QSocketNotifier;

namespace engine {
class QueueNews;
}

namespace toolkit {

class RecordModel;

// Watches the queue a record model lists for changes made elsewhere (engine::QueueNews), only while
// the model is open: a server's listening socket through a QSocketNotifier (no polling), the file's
// look about once a second and a lost session's next try through a timer. Every refresh of the model
// marks what it read as seen; news after it raises changed() once, until the next refresh.
class QueueWatch : public QObject {
    Q_OBJECT
public:
    explicit QueueWatch(RecordModel *records);
    ~QueueWatch() override;

    // Whether news came since the model's last refresh.
    bool hasNews() const { return news_; }
    // Whether a server's listening session is up (false on a file and while none is).
    bool listening() const;

signals:
    void changed();

private:
    void follow(); // after the model's reset: watch what it now lists, or stop
    void look();   // takes the news and arranges the next look
    void lookAfterOwnWrite();
    void stop();
    void dropSocket();

    RecordModel *records_;
    std::unique_ptr<engine::QueueNews> source_;
    QSocketNotifier *socket_ = nullptr;
    QTimer timer_;
    bool news_ = false;
};

} // namespace toolkit
