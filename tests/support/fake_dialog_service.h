#pragma once
// Answers the program's questions from queues and records what was asked, so window tests
// never open a real modal box.
#include <QMap>
#include <QString>
#include <QStringList>
#include <deque>
#include <functional>
#include <optional>
#include <stdexcept>

#include "ui/dialog_service.h"

namespace tessary {

class FakeDialogService : public DialogService {
public:
    // Queued answers, used in order. An empty optional answers a file dialog with a cancel.
    std::deque<std::optional<QString>> fileAnswers;
    std::deque<Answer> questionAnswers;
    // Answers to askText; an empty optional is a cancel.
    std::deque<std::optional<QString>> textAnswers;
    // Answers to openFilesFrom, used before fileAnswers (which answer it with one file or a
    // cancel once these run out); an empty list is a cancel.
    std::deque<QStringList> filesAnswers;

    // What was asked, in order: "open:<title>|<filter>", "save:<title>", "message:<text>",
    // "yesno:<text>", "yesnocancel:<text>", "text:<question>|<preset>", "beep".
    QStringList asked;
    QStringList messages;
    int beeps = 0;
    // Runs as each dialog or question opens, with its entry in `asked`: lets a test look at
    // the windows while the user would be looking at the box.
    std::function<void(const QString&)> whileAsking;

    std::optional<QString> openFile(const QString& title, const QString& filter, const QString& presetName) override {
        asked << QStringLiteral("open:%1|%2").arg(title, filter);
        opened();
        lastPreset = presetName;
        return nextFile();
    }
    std::optional<QString> openFileFrom(const QString& title, const QString& filter, const QString& folder) override {
        lastStartFolder = folder;
        return openFile(title, filter, QString());
    }
    QStringList openFilesFrom(const QString& title, const QString& filter, const QString& folder) override {
        if (filesAnswers.empty()) return DialogService::openFilesFrom(title, filter, folder);
        lastStartFolder = folder;
        asked << QStringLiteral("open:%1|%2").arg(title, filter);
        opened();
        QStringList answer = filesAnswers.front();
        filesAnswers.pop_front();
        return answer;
    }
    std::optional<QString> saveFile(const QString& title, const QString& filter, const QString& presetName) override {
        asked << QStringLiteral("save:%1|%2").arg(title, filter);
        opened();
        lastPreset = presetName;
        return nextFile();
    }
    void message(const QString& text) override {
        asked << QStringLiteral("message:") + text;
        opened();
        messages << text;
    }
    Answer askYesNo(const QString& text) override {
        asked << QStringLiteral("yesno:") + text;
        opened();
        return nextAnswer();
    }
    Answer askYesNoCancel(const QString& text) override {
        asked << QStringLiteral("yesnocancel:") + text;
        opened();
        return nextAnswer();
    }
    std::optional<QString> askText(const QString& question, const QString& preset) override {
        asked << QStringLiteral("text:%1|%2").arg(question, preset);
        opened();
        if (textAnswers.empty()) throw std::logic_error("unexpected text question");
        auto answer = textAnswers.front();
        textAnswers.pop_front();
        return answer;
    }
    void beep() override {
        asked << QStringLiteral("beep");
        ++beeps;
    }

    QString lastPreset;
    // The folder the last openFileFrom was to start in.
    QString lastStartFolder;
    // What remember() kept, by key.
    QMap<QString, QString> memory;
    QString remembered(const QString& key) override { return memory.value(key); }
    void remember(const QString& key, const QString& value) override { memory[key] = value; }

private:
    void opened() {
        if (whileAsking) whileAsking(asked.back());
    }
    std::optional<QString> nextFile() {
        if (fileAnswers.empty()) throw std::logic_error("unexpected file dialog");
        auto answer = fileAnswers.front();
        fileAnswers.pop_front();
        return answer;
    }
    Answer nextAnswer() {
        if (questionAnswers.empty()) throw std::logic_error("unexpected question");
        Answer answer = questionAnswers.front();
        questionAnswers.pop_front();
        return answer;
    }
};

}  // namespace tessary
