#include "scene_name.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>

#include <algorithm>
#include <cstdio>

#if !defined(Q_OS_WIN)
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#endif

#include "timing.h"
#include "xhplat/process.h"

namespace xh::mixer {

namespace {

// Says in one line on the error output why the hand-over is not served.
void say(const QString& text) {
    std::fprintf(stderr, "Tarnmix_XH-LN4: %s\n", text.toLocal8Bit().constData());
}

}  // namespace

QString instanceName(const QString& programPath) {
    QString name = programPath.left(255).toLower();
    name.remove(QLatin1Char('\\'));
    return name;
}

QString sceneServerName(const QString& programPath) {
    const QString program =
        programPath.isEmpty() ? QString::fromStdU16String(xhplat::ModuleFilePath()) : programPath;
    // The instance name, hashed: a path is longer than a socket name may be.
    const QByteArray hash =
        QCryptographicHash::hash(instanceName(program).toUtf8(), QCryptographicHash::Sha256).toHex().left(16);
    const QString name = QLatin1String(kSceneServerName) + QLatin1Char('-') + QLatin1String(hash);
#if defined(Q_OS_WIN)
    // Pipe names are machine-wide: the user's name keeps each user's own.
    return name + QLatin1Char('-') + qEnvironmentVariable("USERNAME");
#else
    const QString folder = QString::fromStdU16String(xhplat::PrivateFolder());
    return folder.isEmpty() ? QString() : folder + QLatin1Char('/') + name;
#endif
}

QString sceneServerTrouble(const QString& name) {
    if (name.isEmpty()) return QStringLiteral("there is no private folder of this user's for the scene hand-over");
#if !defined(Q_OS_WIN)
    // The socket's path must fit the system's address, with its terminator.
    const qsizetype bytes = QFile::encodeName(name).size();
    if (bytes >= qsizetype(sizeof(sockaddr_un::sun_path)))
        return QStringLiteral("the scene hand-over's socket %1 is %2 bytes long, longer than the %3 a socket "
                              "path may have; set XDG_RUNTIME_DIR to a shorter folder")
            .arg(name)
            .arg(bytes)
            .arg(sizeof(sockaddr_un::sun_path) - 1);
#endif
    return {};
}

SceneNameReceiver::SceneNameReceiver(const QString& programPath, QObject* parent)
    : QObject(parent), server_(new QLocalServer(this)), name_(sceneServerName(programPath)) {
#if defined(Q_OS_WIN)
    server_->setSocketOptions(QLocalServer::UserAccessOption);
#endif
    // Elsewhere the private folder admits this user only, and without socket options Qt binds
    // the name itself: a socket already there is refused, never replaced (with them Qt binds
    // elsewhere and renames over whatever serves the name).
    server_->setMaxPendingConnections(kScenePendingLimit);
    connect(server_, &QLocalServer::newConnection, this, &SceneNameReceiver::connectionClient);
    if (const QString trouble = sceneServerTrouble(name_); !trouble.isEmpty()) {
        say(trouble + QStringLiteral("; later starts cannot reach this one"));
        return;
    }
    // Qt closes a server whose accept failed (descriptors running out, say): it listens again.
    // Started first, so that a name listen gives up on stops it for good.
    relisten_.setInterval(scaled(kSceneRelistenMs));
    connect(&relisten_, &QTimer::timeout, this, &SceneNameReceiver::relistenIfClosed);
    relisten_.start();
    listen();
}

bool SceneNameReceiver::listen() {
    if (server_->listen(name_)) return true;
    if (server_->serverError() != QAbstractSocket::AddressInUseError) {
        if (!saidListenError_)
            say(QStringLiteral("cannot serve the scene hand-over at %1: %2").arg(name_, server_->errorString()));
        saidListenError_ = true;  // tried again, said once
        return false;
    }
    // A socket at the name: left by an instance that ended, or served by a live one (of this
    // program file, started with other named objects). Only the first is removed.
    QLocalSocket probe;
    probe.connectToServer(name_);
    if (probe.waitForConnected(kSceneProbeMs)) {
        probe.abort();
        say(QStringLiteral("another instance serves %1; this one runs without the scene hand-over").arg(name_));
        relisten_.stop();
        return false;
    }
#if !defined(Q_OS_WIN)
    // Only a socket of this user's is removed; anything else at the name is left as it is.
    struct stat st {};
    if (::lstat(QFile::encodeName(name_).constData(), &st) == 0 &&
        (!S_ISSOCK(st.st_mode) || st.st_uid != ::geteuid())) {
        say(QStringLiteral("%1 is not used: it is not a socket of this user's").arg(name_));
        relisten_.stop();
        return false;
    }
#endif
    QLocalServer::removeServer(name_);
    return server_->listen(name_);
}

void SceneNameReceiver::relistenIfClosed() {
    if (!server_->isListening()) listen();
}

bool SceneNameReceiver::dropIdleClient() {
    const auto idle = std::find_if(clients_.begin(), clients_.end(), [](const Client& c) { return c.text->isEmpty(); });
    if (idle == clients_.end()) return false;
    QLocalSocket* socket = idle->socket;
    clients_.erase(idle);
    socket->setProperty("done", true);
    socket->abort();  // its descriptor goes now, not with the deferred delete
    socket->deleteLater();
    return true;
}

void SceneNameReceiver::connectionClient() {
    while (server_->hasPendingConnections()) {
        if (clients_.size() >= size_t(kSceneClientLimit) && !dropIdleClient()) return;  // taken when one ends
        take(server_->nextPendingConnection());
    }
}

void SceneNameReceiver::take(QLocalSocket* socket) {
    if (!socket) return;
    emit activated();
    // The text has no terminator: it is whole once the client pauses or goes; bytes past
    // the limit are dropped unread.
    auto text = std::make_shared<QByteArray>();
    clients_.push_back(Client{socket, text});
    auto* quiet = new QTimer(socket);
    quiet->setSingleShot(true);
    connect(quiet, &QTimer::timeout, this, [this, socket, text] { finish(socket, *text); });
    auto read = [socket, text, quiet] {
        const qint64 room = kSceneTextLimit - text->size();
        if (room > 0) text->append(socket->read(room));
        socket->readAll();
        quiet->start(text->isEmpty() ? kSceneDataWaitMs : kSceneQuietMs);
    };
    connect(socket, &QLocalSocket::readyRead, this, read);
    connect(socket, &QLocalSocket::disconnected, this, [this, socket, text] { finish(socket, *text); });
    read();
}

void SceneNameReceiver::finish(QLocalSocket* socket, const QByteArray& text) {
    if (socket->property("done").toBool()) return;
    socket->setProperty("done", true);
    clients_.erase(std::remove_if(clients_.begin(), clients_.end(), [socket](const Client& c) { return c.socket == socket; }),
                   clients_.end());
    const QString path = QString::fromUtf8(text);
    if (!path.isEmpty() && QFileInfo::exists(path)) emit loadScene(path);
    if (socket->state() == QLocalSocket::ConnectedState) {
        socket->write(kSceneServerName);
        socket->flush();
        socket->disconnectFromServer();
    }
    socket->deleteLater();
    // Room for one that waited.
    QTimer::singleShot(0, this, &SceneNameReceiver::connectionClient);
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
    // Absolute: the first instance runs in a folder of its own.
    const QString path = args.size() > 1 ? QFileInfo(args.last()).absoluteFilePath() : QString();
    const QString name = sceneServerName();
    socket_->abort();
    if (const QString trouble = sceneServerTrouble(name); !trouble.isEmpty()) {
        if (!path.isEmpty()) say(trouble + QStringLiteral("; %1 is not handed over").arg(path));
        QCoreApplication::quit();
        return;
    }
    // Connecting alone brings the running window to the front.
    socket_->connectToServer(name, QIODevice::ReadWrite);
    const bool connected = socket_->waitForConnected(kSenderConnectMs);
    if (!connected || path.isEmpty()) {
        if (!connected && !path.isEmpty())
            say(QStringLiteral("the running instance does not answer at %1; %2 is not handed over").arg(name, path));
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
