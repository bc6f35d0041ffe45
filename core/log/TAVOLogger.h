#pragma once
// Bridge from any thread to the interface's message area: LogToGUI hands one
// rich-text line to the current TAVOLogger, whose signal the QML side receives.
#include <QObject>
#include <QString>

#include <string>

namespace TAVO::Logger {

// The interface creates one logger; constructing a logger makes it the current
// one (the last constructed wins). Destroying the current logger leaves no
// current logger, so later lines are dropped instead of reaching a dead object.
class TAVOLogger : public QObject {
    Q_OBJECT
public:
    TAVOLogger();
    ~TAVOLogger() override;

signals:
    // One message line (an HTML fragment starting with "<br>"); flash asks the
    // interface to draw attention to it.
    void signal2log(QString msg, bool flash);
};

} // namespace TAVO::Logger

// Emits message (UTF-8) on the current logger, from any thread. Lines from one
// thread arrive in order; with no current logger the line is dropped. The text is
// passed through unchanged: callers escape names and paths with EscapeHtml.
void LogToGUI(std::string message, bool flash);
