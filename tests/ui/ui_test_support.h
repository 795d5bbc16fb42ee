// What the window tests share: a settings home of their own, log files made
// on the spot, and the program run as a second process.
#pragma once

#include "app/command_line.h"
#include "app/preferences.h"
#include "log/log_file.h"
#include "profile/backup_profile.h"
#include "ui/main_frame.h"
#include "ui/qt_text.h"

#include <QApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QtTest>
#include <string>
#include <vector>

// The program's path of a host file.
inline std::u16string ProgramPath(const QString& hostPath) {
    return ProgramPathOfArgument(hostPath.toStdString());
}

// A profile as the command line would make it from these arguments.
inline void ParseArguments(bvxBackupProfile& profile, const QStringList& arguments) {
    std::vector<std::string> held;
    for (const QString& argument : arguments) {
        held.push_back(argument.toStdString());
    }
    std::vector<char*> argv = {const_cast<char*>("brevanolith")};
    for (std::string& argument : held) {
        argv.push_back(argument.data());
    }
    profile.newDocument();
    parseCommandLine(profile, JoinArguments(static_cast<int>(argv.size()), argv.data(), 1));
}

// A fresh settings home for the test program; call before anything reads
// the settings.
inline void UseSettingsHome(const QTemporaryDir& home) {
    qputenv("BREVANOLITH_HOME", home.path().toUtf8());
    qputenv("XDG_DATA_HOME", (home.path() + QStringLiteral("/data")).toUtf8());
    qputenv("XDG_CONFIG_HOME", (home.path() + QStringLiteral("/config")).toUtf8());
    std::u16string problem;
    QCOMPARE(OpenSettingsStore(problem), 0u);
    thePreferences().load();
}

// Closes every window a test left open, profile windows without asking
// whether to save.
inline void CloseAllWindows() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* frame = qobject_cast<bvMainFrame*>(widget)) {
            frame->profile().takeSnapshot(); // no question on closing
        }
        widget->close();
    }
    QTest::qWait(20);
}

// 2026-01-01 00:00:00 UTC plus seconds, in 100 ns ticks since 1601.
inline platform::FileTime TimeAt(std::int64_t seconds) {
    constexpr std::int64_t kJan2026 = 1767225600LL + 11644473600LL;
    return (kJan2026 + seconds) * 10000000LL;
}

inline bvxLogEntry Entry(std::int64_t second, int level, int type, std::u16string message,
                         std::u16string source = {}, std::u16string target = {}) {
    bvxLogEntry entry;
    entry.time = TimeAt(second);
    entry.level = level;
    entry.type = type;
    entry.message = std::move(message);
    entry.sourcePath = std::move(source);
    entry.targetPath = std::move(target);
    return entry;
}

inline void WriteLog(const QString& hostPath, const std::vector<bvxLogEntry>& entries,
                     bool clear = true) {
    bvxLogFile file;
    QCOMPARE(file.OpenForAppend(ProgramPath(hostPath), clear, 0), 0u);
    for (const bvxLogEntry& entry : entries) {
        QCOMPARE(file.Append(entry), 0u);
    }
    QCOMPARE(file.Close(), 0u);
}

// The program, as a user's second start would run it.
inline QProcessEnvironment ProgramEnvironment(bool display) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    if (display) {
        environment.insert(QStringLiteral("DISPLAY"), QStringLiteral(":77"));
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    } else {
        environment.remove(QStringLiteral("DISPLAY"));
        environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
        // Were a window-system object made, this platform would fail loudly
        // without a display.
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    }
    return environment;
}
