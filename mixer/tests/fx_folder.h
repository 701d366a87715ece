// A temporary "fx" folder holding copies of the tests' own effect modules ("chstrip", "crunch",
// "lead", "hall", "room", "bigstrip" with an editor of 560 x 450 and "bigroom" with one of
// 530 x 450, built into
// XH_TEST_MODULES); the effect windows look there while it lives.
#pragma once

#include <QDir>
#include <QFile>
#include <QPluginLoader>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "effect_window.h"

namespace xh::mixer::test {

class FxFolder {
public:
    explicit FxFolder(const QStringList& modules) {
        QDir().mkpath(path());
        for (const QString& name : modules)
            EXPECT_TRUE(QFile::copy(QStringLiteral(XH_TEST_MODULES "/") + fileName(name),
                                    path() + QLatin1Char('/') + fileName(name)))
                << name.toStdString();
        EffectWindow::setModuleFolder(path());
    }
    ~FxFolder() { EffectWindow::setModuleFolder({}); }
    FxFolder(const FxFolder&) = delete;
    FxFolder& operator=(const FxFolder&) = delete;

    QString path() const { return dir_.path() + QStringLiteral("/fx"); }
    // The module object of a copied file, as the window's loader sees it.
    QObject* module(const QString& name) const {
        return QPluginLoader(path() + QLatin1Char('/') + fileName(name)).instance();
    }

private:
    static QString fileName(const QString& name) { return QStringLiteral("libxhtestfx_%1.so").arg(name); }

    QTemporaryDir dir_;
};

}  // namespace xh::mixer::test
