#include "scene_name.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QTextStream>
#include <QTimer>

#include <memory>

namespace xh::mixer {

QString instanceName(const QString& programPath) {
    QString name = programPath.left(255).toLower();
    name.remove(QLatin1Char('\\'));
    return name;
}

SceneNameReceiver::SceneNameReceiver(QObject* parent)
    : QObject(parent), server_(new QLocalServer(this)) {
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    QLocalServer::removeServer(QLatin1String(kSceneServerName));
    if (server_->listen(QLatin1String(kSceneServerName)))
        connect(server_, &QLocalServer::newConnection, this, &SceneNameReceiver::connectionClient);
}

void SceneNameReceiver::connectionClient() {
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        emit activated();
        // The text has no terminator: it is whole once the client pauses or goes; bytes past
        // the limit are dropped unread.
        auto text = std::make_shared<QByteArray>();
        auto* quiet = new QTimer(socket);
        quiet->setSingleShot(true);
        connect(quiet, &QTimer::timeout, this, [this, socket, text] { finish(socket, *text); });
        auto take = [socket, text, quiet] {
            const qint64 room = kSceneTextLimit - text->size();
            if (room > 0) text->append(socket->read(room));
            socket->readAll();
            quiet->start(text->isEmpty() ? kSceneDataWaitMs : kSceneQuietMs);
        };
        connect(socket, &QLocalSocket::readyRead, this, take);
        connect(socket, &QLocalSocket::disconnected, this,
                [this, socket, text] { finish(socket, *text); });
        take();
    }
}

void SceneNameReceiver::finish(QLocalSocket* socket, const QByteArray& text) {
    if (socket->property("done").toBool()) return;
    socket->setProperty("done", true);
    const QString path = QString::fromUtf8(text);
    if (!path.isEmpty() && QFileInfo::exists(path)) emit loadScene(path);
    if (socket->state() == QLocalSocket::ConnectedState) {
        socket->write(kSceneServerName);
        socket->flush();
        socket->disconnectFromServer();
    }
    socket->deleteLater();
}

SceneNameSender::SceneNameSender(QObject* parent) : QObject(parent), socket_(new QLocalSocket) {
    connect(socket_, &QLocalSocket::errorOccurred, this, &SceneNameSender::slotError);
    connect(socket_, &QLocalSocket::readyRead, this, &SceneNameSender::slotReadyRead);
    QTimer::singleShot(kSenderLifeMs, QCoreApplication::instance(), &QCoreApplication::quit);
    QTimer::singleShot(0, this, &SceneNameSender::slotConnectionServer);
}

SceneNameSender::~SceneNameSender() {
    socket_->abort();
    delete socket_;
}

void SceneNameSender::slotConnectionServer() {
    const QStringList args = QCoreApplication::arguments();
    const QString path = args.size() > 1 ? args.last() : QString();
    socket_->abort();
    // Connecting alone brings the running window to the front.
    socket_->connectToServer(QLatin1String(kSceneServerName), QIODevice::ReadWrite);
    if (!socket_->waitForConnected(kSenderConnectMs) || path.isEmpty()) {
        QCoreApplication::quit();
        return;
    }
    QTextStream out(socket_);
    out << path;
    out.flush();
    socket_->waitForBytesWritten(kSenderWriteMs);
}

void SceneNameSender::slotReadyRead() {
    socket_->readAll();
    QCoreApplication::quit();
}

void SceneNameSender::slotError(QLocalSocket::LocalSocketError) { QCoreApplication::quit(); }

}  // namespace xh::mixer
