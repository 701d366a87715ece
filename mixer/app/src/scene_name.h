// The single-instance hand-over: a second start connects to the first over a local socket
// named "Tarnmix_XH-LN4" and hands it the scene file of its command line.
#pragma once

#include <QByteArray>
#include <QLocalServer>
#include <QLocalSocket>
#include <QObject>
#include <QPointer>
#include <QString>

namespace xh::mixer {

inline constexpr char kSceneServerName[] = "Tarnmix_XH-LN4";
inline constexpr int kSceneTextLimit = 4096;     // longest path text taken from a client
inline constexpr int kSceneQuietMs = 100;        // no more bytes for this long: the text is whole
inline constexpr int kSceneDataWaitMs = 5000;    // longest wait for a client's text
inline constexpr int kSenderLifeMs = 10000;      // a second instance quits after this long
inline constexpr int kSenderConnectMs = 1000;
inline constexpr int kSenderWriteMs = 30000;

// The instance name: the program path in lower case without backslashes, at most 255 units.
QString instanceName(const QString& programPath);

// In the first instance: serves each client on the GUI thread without blocking it.
class SceneNameReceiver : public QObject {
    Q_OBJECT
public:
    // Admits this user only; a stale socket name is removed first (call it only while
    // holding the instance mutex, which proves that no live instance serves it).
    explicit SceneNameReceiver(QObject* parent = nullptr);
    bool listening() const { return server_->isListening(); }

signals:
    void activated();                   // a second instance started
    void loadScene(const QString& path);

public slots:
    void connectionClient();

private:
    void finish(QLocalSocket* socket, const QByteArray& text);

    QLocalServer* server_;
};

// In a second instance: hands the last argument over and quits on the answer.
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
