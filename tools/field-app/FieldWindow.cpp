#include "FieldWindow.h"
#include "AccessibilityStall.h"
#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSocketNotifier>
#include <QTextCursor>
#include <QVBoxLayout>
#include <cstdio>
#include <memory>
#include <unistd.h>

FieldWindow::FieldWindow()
    : editor_(new QPlainTextEdit(this)), line_(new QLineEdit(this)), password_(new QLineEdit(this)),
      notes_(new QPlainTextEdit(this)), stall_(new AccessibilityStall(this))
{
    setWindowTitle(QStringLiteral("Field test"));
    editor_->setObjectName(QStringLiteral("editor"));
    editor_->setAccessibleName(QStringLiteral("Editor"));
    // A size the tests know: 12 points, 16 logical pixels.
    QFont font = editor_->font();
    font.setPointSize(12);
    editor_->setFont(font);
    line_->setObjectName(QStringLiteral("line"));
    line_->setAccessibleName(QStringLiteral("Subject"));
    password_->setObjectName(QStringLiteral("password"));
    password_->setAccessibleName(QStringLiteral("Password"));
    password_->setEchoMode(QLineEdit::Password);
    // Text to read, not to write: it takes the focus and a caret, and no typing.
    notes_->setObjectName(QStringLiteral("notes"));
    notes_->setAccessibleName(QStringLiteral("Notes"));
    notes_->setPlainText(QStringLiteral("Terms of use"));
    notes_->setReadOnly(true);
    notes_->setTextInteractionFlags(Qt::TextSelectableByKeyboard | Qt::TextSelectableByMouse);
    notes_->setMaximumHeight(60);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(line_);
    layout->addWidget(editor_, 1);
    layout->addWidget(password_);
    layout->addWidget(notes_);
    resize(640, 420);

    connect(editor_, &QPlainTextEdit::textChanged, this, [this] { report(QStringLiteral("editor"), editor_->toPlainText()); });
    connect(line_, &QLineEdit::textChanged, this, [this](const QString& t) { report(QStringLiteral("line"), t); });
    connect(password_, &QLineEdit::textChanged, this, [this](const QString& t) { report(QStringLiteral("password"), t); });

    input_ = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, this);
    connect(input_, &QSocketNotifier::activated, this, [this] {
        char buffer[4096];
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n <= 0) {
            input_->setEnabled(false);
            QApplication::quit();
            return;
        }
        pending_.append(buffer, n);
        int end;
        while ((end = pending_.indexOf('\n')) >= 0) {
            const QString line = QString::fromUtf8(pending_.left(end));
            pending_.remove(0, end + 1);
            command(line);
        }
    });
}

void FieldWindow::report(const QString& name, const QString& text)
{
    const QByteArray json = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    // The array's one member, as a JSON string.
    const QByteArray line = name.toUtf8() + ' ' + json.mid(1, json.size() - 2) + '\n';
    std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
    std::fflush(stdout);
}

QWidget* FieldWindow::field(const QString& name)
{
    if (name == QLatin1String("editor"))
        return editor_;
    if (name == QLatin1String("line"))
        return line_;
    if (name == QLatin1String("password"))
        return password_;
    if (name == QLatin1String("notes"))
        return notes_;
    return nullptr;
}

void FieldWindow::command(const QString& line)
{
    const QString verb = line.section(u' ', 0, 0);
    if (verb == QLatin1String("stall"))
        return stall(line);
    QWidget* target = field(line.section(u' ', 1, 1));
    if (!target)
        return;
    if (verb == QLatin1String("focus")) {
        activateWindow();
        raise();
        target->setFocus(Qt::OtherFocusReason);
    } else if (verb == QLatin1String("set")) {
        const QJsonDocument doc = QJsonDocument::fromJson('[' + line.section(u' ', 2).toUtf8() + ']');
        const QString text = doc.array().at(0).toString();
        if (auto* view = qobject_cast<QPlainTextEdit*>(target))
            view->setPlainText(text);
        else
            static_cast<QLineEdit*>(target)->setText(text);
    } else if (verb == QLatin1String("caret")) {
        // Where the field draws its caret, on the screen: "x,y,width,height", a pixel wide (a
        // single-line field's rectangle is wider, around it).
        const QRect r = target->inputMethodQuery(Qt::ImCursorRectangle).toRect();
        const QPoint at = target->mapToGlobal(QPoint(r.x() + r.width() / 2, r.y()));
        report(QStringLiteral("caret"), QStringLiteral("%1,%2,1,%3").arg(at.x()).arg(at.y()).arg(r.height()));
    } else if (verb == QLatin1String("select")) {
        const int start = line.section(u' ', 2, 2).toInt();
        const int end = line.section(u' ', 3, 3).toInt();
        if (auto* view = qobject_cast<QPlainTextEdit*>(target)) {
            QTextCursor cursor = view->textCursor();
            cursor.setPosition(start);
            cursor.setPosition(end, QTextCursor::KeepAnchor);
            view->setTextCursor(cursor);
        } else {
            static_cast<QLineEdit*>(target)->setSelection(start, end - start);
        }
    }
    std::fputs("ok\n", stdout);
    std::fflush(stdout);
}

void FieldWindow::stall(const QString& line)
{
    // How many calls were answered late before, as a text like the fields'.
    report(QStringLiteral("stalled"), QString::number(stall_->stalled()));
    const int call = line.section(u' ', 1, 1).toInt();
    const int ms = line.section(u' ', 2, 2).toInt();
    if (line.section(u' ', 3, 3) == QLatin1String("typed")) {
        // Counted from the next change of the editor's text on.
        auto once = std::make_shared<QMetaObject::Connection>();
        *once = connect(editor_, &QPlainTextEdit::textChanged, this, [this, call, ms, once] {
            disconnect(*once);
            stall_->arm(call, ms);
        });
    } else {
        stall_->arm(call, ms);
    }
    std::fputs("ok\n", stdout);
    std::fflush(stdout);
}
