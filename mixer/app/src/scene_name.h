// The single-instance hand-over: a second start connects to the first over a local socket
// named after the program file and the user, and hands it the scene file of its command line.
#pragma once

#include <deque>
#include <memory>

#include <QByteArray>
#include <QLocalServer>
#include <QLocalSocket>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

namespace xh::mixer {

inline constexpr char kSceneServerName[] = "Tarnmix_XH-LN4";  // also the server's answer
inline constexpr int kSceneTextLimit = 4096;     // longest path text taken from a client
inline constexpr int kSceneClientLimit = 16;     // clients served at once
inline constexpr int kScenePendingLimit = 8;     // accepted clients waiting to be served
inline constexpr int kSceneRelistenMs = 1000;    // a closed server listens again after this (scaled)
inline constexpr int kSceneProbeMs = 200;        // a live server at the name answers within this
inline constexpr int kSceneQuietMs = 100;        // no more bytes for this long: the text is whole
inline constexpr int kSceneDataWaitMs = 5000;    // longest wait for a client's text
inline constexpr int kSenderLifeMs = 10000;      // a second instance quits after this long
inline constexpr int kSenderConnectMs = 1000;
inline constexpr int kSenderWriteMs = 30000;

// The instance name: the program path in lower case without backslashes, at most 255 units.
QString instanceName(const QString& programPath);

// The hand-over server's name for the program file `programPath` (empty: this program's), one
// per program file and user as the instance mutex is: off Windows a socket in this user's
// private folder, empty when that folder may not be trusted.
QString sceneServerName(const QString& programPath = QString());

// Why the hand-over server `name` can be neither served nor reached (no private folder, a
// path too long for a socket), in words for one line; empty when it can.
QString sceneServerTrouble(const QString& name);

// In the first instance: serves each client on the GUI thread without blocking it. At most
// kSceneClientLimit clients are served at once; a new one then ends the oldest that has sent
// nothing yet, so idle connections never starve a real hand-over or the descriptors.
class SceneNameReceiver : public QObject {
    Q_OBJECT
public:
    // Admits this user only. Call it only while holding the instance mutex of `programPath`
    // (empty: this program's file): a socket left at the name is removed only when no live
    // server answers there; a live one is left alone and this one runs without the hand-over.
    explicit SceneNameReceiver(const QString& programPath = QString(), QObject* parent = nullptr);
    bool listening() const { return server_->isListening(); }
    const QString& serverName() const { return name_; }

signals:
    void activated();                   // a second instance started
    void loadScene(const QString& path);

public slots:
    void connectionClient();

private:
    struct Client {
        QLocalSocket* socket;
        std::shared_ptr<QByteArray> text;
    };
    bool listen();
    void relistenIfClosed();
    bool dropIdleClient();
    void take(QLocalSocket* socket);
    void finish(QLocalSocket* socket, const QByteArray& text);

    QLocalServer* server_;
    QString name_;
    QTimer relisten_;
    bool saidListenError_ = false;
    std::deque<Client> clients_;  // in the order they came
};

// In a second instance: hands the last argument over (made absolute: the first instance
// runs in another folder) and quits on the answer.
class SceneNameSender : public QObject {
    Q_OBJECT
public:
    explicit SceneNameSender(QObject* parent = nullptr);
    ~SceneNameSender() override;

public slots:
    void slotConnectionServer();
    void slotReadyRead();
    void slotError(QLocalSocket::LocalSocketError error);

private:
    QLocalSocket* socket_;
};

}  // namespace xh::mixer
