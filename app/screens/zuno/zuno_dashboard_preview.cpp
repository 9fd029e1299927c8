// Opening an entry: a folder becomes the current folder; a file is previewed (an image
// placeholder) or downloaded into a text editor whose Save writes it back.
#include "screens/zuno/zuno_dashboard_page_state.h"

#include "common/app_snack.h"
#include "services/app_config.h"
#include "services/webdav_service.h"
#include "theme/vantry_theme.h"

#include <engine/binding.h>
#include <toolkit/button.h>
#include <toolkit/card.h>
#include <toolkit/dialog.h>
#include <toolkit/icon.h>
#include <toolkit/label.h>
#include <toolkit/progress.h>
#include <toolkit/scaffold.h>
#include <toolkit/theme.h>

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QStringDecoder>
#include <QTextBlock>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

const QString unreadablePlaceholder = u"// Binary or unreadable content"_s;

// How the file's lines end, so that an edited file keeps them: the editor itself knows only "\n".
enum class LineEnding { lf, crlf, cr };

LineEnding lineEndingOf(const QString &text)
{
    const qsizetype crlf = text.count(u"\r\n"_s);
    const qsizetype cr = text.count(u'\r') - crlf;
    const qsizetype lf = text.count(u'\n') - crlf;
    if (crlf > 0 && crlf >= lf && crlf >= cr)
        return LineEnding::crlf;
    if (cr > 0 && cr > lf)
        return LineEnding::cr;
    return LineEnding::lf;
}

// The editor's text as the file holds it: the blocks joined by the file's line ending. Unlike
// toPlainText this keeps no-break spaces and line separators as they are.
QString editorText(const QPlainTextEdit *editor, LineEnding ending)
{
    const QString separator = ending == LineEnding::crlf ? u"\r\n"_s : ending == LineEnding::cr ? u"\r"_s : u"\n"_s;
    QString text;
    for (QTextBlock block = editor->document()->begin(); block.isValid(); block = block.next()) {
        if (block != editor->document()->begin())
            text += separator;
        text += block.text();
    }
    return text;
}

QWidget *headRow(const QString &title, const QString &objectName, std::function<void()> onClose)
{
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(24, 16, 12, 12);
    layout->setSpacing(8);
    auto *label = new tk::Label(title, tk::TextRole::titleLarge);
    label->setObjectName(objectName);
    label->setTextFormat(Qt::PlainText);
    label->setPixelSize(20);
    label->setWeight(QFont::Bold);
    label->setElided(true);
    layout->addWidget(label, 1);
    auto *close = new tk::IconButton(u"close"_s);
    close->setObjectName(objectName + u"Close"_s);
    const QString closeText = QCoreApplication::translate("QPlatformTheme", "Close");
    close->setToolTip(closeText);
    close->setAccessibleName(closeText);
    QObject::connect(close, &QToolButton::clicked, close, [onClose = std::move(onClose)] { onClose(); });
    layout->addWidget(close);
    return row;
}

} // namespace

// What one open editor holds while its dialog lives.
class DashboardEditorSession : public QObject
{
public:
    DashboardEditorSession(tk::Dialog *dialog, WebDAVItem item) : QObject(dialog), dialog(dialog), item(std::move(item)) {}

    void setSaving(bool on)
    {
        saving = on;
        cancel->setEnabled(!on);
        save->setEnabled(!on && !unreadable);
        save->setLoading(on);
    }

    tk::Dialog *dialog;
    WebDAVItem item;
    QByteArray original;     // the bytes as downloaded
    WebDAVFileVersion version; // the server's version of them: a save never replaces another
    LineEnding ending = LineEnding::lf;
    bool unreadable = false;
    bool saving = false;
    QPlainTextEdit *editor = nullptr;
    tk::Button *cancel = nullptr;
    tk::Button *save = nullptr;
};

void ZunoDashboardPageState::_openItem(const WebDAVItem &item)
{
    if (item.isDirectory()) {
        _currentPath = DriveFormats::folderPath(item.path());
        rebuild();
        engine::detach(_loadDriveItems(), u"ZunoDashboardPage._loadDriveItems"_s);
        return;
    }
    engine::detach(_previewFile(item), u"ZunoDashboardPage._previewFile"_s);
}

namespace {

// Escape pressed on a layer, or on any control in it, runs onEscape.
class EscapeFilter : public QObject
{
public:
    EscapeFilter(QObject *parent, std::function<void()> onEscape) : QObject(parent), _onEscape(std::move(onEscape)) {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
            _onEscape();
            return true;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> _onEscape;
};

void showImagePlaceholder(QWidget *context, const QString &name)
{
    auto *dialog = new tk::Dialog(context);
    dialog->setObjectName(u"zunoImagePreview"_s);
    dialog->setBare(true);
    dialog->setWidthRange(280, 500);
    dialog->setMaximumPanelHeight(600);
    dialog->setFillMaximum(true);
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    QPointer<tk::Dialog> guard(dialog);
    column->addWidget(headRow(name, u"zunoImagePreviewTitle"_s, [guard] {
        if (guard)
            guard->dismiss();
    }));
    column->addWidget(new tk::Divider);
    auto *panel = new tk::Card;
    panel->setObjectName(u"zunoImagePanel"_s);
    panel->setRadius(16);
    panel->setColor(tk::ColorRole::surfaceContainer);
    auto *panelLayout = new QVBoxLayout(panel);
    auto *picture = new tk::IconView(u"image"_s, 100);
    picture->setObjectName(u"zunoImageSymbol"_s);
    picture->setColor(tk::withOpacity(tk::Theme::of(context).colorScheme.primary, 0.35));
    panelLayout->addWidget(picture, 0, Qt::AlignCenter);
    auto *padded = new QWidget;
    auto *paddedLayout = new QVBoxLayout(padded);
    paddedLayout->setContentsMargins(24, 24, 24, 24);
    paddedLayout->addWidget(panel);
    column->addWidget(padded, 1);
    dialog->setContent(content);
    dialog->open();
}

} // namespace

QCoro::Task<void> ZunoDashboardPageState::_previewFile(WebDAVItem item)
{
    QPointer<ZunoDashboardPage> self = _self;
    const QString name = item.name().toString();
    const bool isImage = name.endsWith(u".png"_s) || name.endsWith(u".jpg"_s);
    if (isImage) {
        showImagePlaceholder(_page, name);
        co_return;
    }

    // The editor is no place for a file this large: it belongs to the mounted folder. The listing's
    // size decides before anything is downloaded; the download itself stops at the same bound.
    const qint64 limit = AppConfig::editorMaxBytes();
    const auto tooLarge = [this, name] {
        QString text = _t("zunoFileTooLarge");
        text.replace(u"{name}"_s, name);
        showAppSnack(_page, text);
    };
    if (item.size() > limit) {
        tooLarge();
        co_return;
    }

    // The progress layer: a tap beside it does nothing, while its Cancel and Escape stop the
    // download (a slow one that keeps moving would otherwise hold the window to its end).
    auto *progress = new tk::Dialog(_page);
    progress->setObjectName(u"zunoPreviewProgress"_s);
    progress->setAccessibleName(name);
    progress->setBarrierDismissible(false);
    progress->setWidthRange(120, 280);
    auto *ring = new tk::CircularProgress;
    ring->setObjectName(u"zunoPreviewSpinner"_s);
    auto *ringBox = new QWidget;
    auto *ringLayout = new QVBoxLayout(ringBox);
    ringLayout->setContentsMargins(0, 0, 0, 0);
    ringLayout->setSpacing(16);
    ringLayout->addWidget(ring, 0, Qt::AlignCenter);
    auto *cancel = new tk::Button(QCoreApplication::translate("QPlatformTheme", "Cancel"), tk::ButtonVariant::text);
    cancel->setObjectName(u"zunoPreviewCancel"_s);
    ringLayout->addWidget(cancel, 0, Qt::AlignCenter);
    progress->setContent(ringBox);
    // Goes when the download is stopped, and stops it by going.
    auto *transfer = new QObject(progress);
    QPointer<QObject> transferGuard(transfer);
    QPointer<tk::Dialog> progressGuard(progress);
    const auto stop = [transferGuard, progressGuard] {
        delete transferGuard.data();
        if (progressGuard)
            progressGuard->dismiss();
    };
    QObject::connect(cancel, &QPushButton::clicked, progress, stop);
    progress->installEventFilter(new EscapeFilter(progress, stop));
    progress->open();

    WebDAVService::Download download;
    std::optional<QString> failure;
    bool refusedAsTooLarge = false;
    try {
        // A silent server ends the download after the transfer's inactivity limit.
        download = co_await WebDAVService::instance().downloadVersioned(item.path(), limit, transfer);
    } catch (const WebDAVTooLarge &) {
        refusedAsTooLarge = true; // it grew past the bound since it was listed
    } catch (const std::exception &e) {
        failure = QString::fromUtf8(e.what());
    }
    // Stopped by the merchant (or gone with the window): nothing opens, nothing is said.
    const bool stopped = !transferGuard;
    // Our own modal layer never outlives its wait, even when the screen below went away.
    if (progressGuard)
        progressGuard->done(QVariant());
    if (stopped || !alive(self))
        co_return;
    if (refusedAsTooLarge) {
        tooLarge();
        co_return;
    }
    if (failure) {
        showAppSnack(_page, *failure);
        co_return;
    }

    _showEditor(std::move(item), std::move(download));
}

void ZunoDashboardPageState::_showEditor(WebDAVItem item, WebDAVService::Download download)
{
    QPointer<ZunoDashboardPage> self = _self;
    const QString name = item.name().toString();
    const bool isMarkdown = name.endsWith(u".md"_s);
    const std::optional<QByteArray> &bytes = download.bytes;
    QString text;
    bool unreadable = false;
    if (bytes && !bytes->isEmpty()) {
        // Strict: a malformed sequence fails the whole text; a byte-order mark is kept as text.
        QStringDecoder decoder(QStringConverter::Utf8,
                               QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
        text = decoder.decode(*bytes);
        if (decoder.hasError()) {
            text = unreadablePlaceholder;
            unreadable = true;
        }
    }

    auto *dialog = new tk::Dialog(_page);
    dialog->setObjectName(u"zunoEditor"_s);
    dialog->setBare(true);
    dialog->setWidthRange(320, 800);
    dialog->setMaximumPanelHeight(700);
    dialog->setFillMaximum(true);
    auto *session = new DashboardEditorSession(dialog, item);
    session->original = bytes.value_or(QByteArray());
    session->version = download.version;
    session->unreadable = unreadable;
    session->ending = lineEndingOf(text);
    QPointer<DashboardEditorSession> sessionGuard(session);

    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    QPointer<tk::Dialog> guard(dialog);
    column->addWidget(headRow(u"Editing: "_s + name, u"zunoEditorTitle"_s, [guard] {
        if (guard)
            guard->dismiss();
    }));
    column->addWidget(new tk::Divider);

    auto *body = new QWidget;
    auto *bodyLayout = new QVBoxLayout(body);
    bodyLayout->setContentsMargins(24, 16, 24, 20);
    bodyLayout->setSpacing(12);
    auto *frame = new tk::Card;
    frame->setObjectName(u"zunoEditorFrame"_s);
    frame->setRadius(12);
    frame->setColor(tk::ColorRole::surfaceContainerLowest);
    frame->setBorder(tk::ColorRole::outlineVariant, 1);
    auto *frameLayout = new QVBoxLayout(frame);
    frameLayout->setContentsMargins(12, 10, 4, 4);
    auto *editor = new QPlainTextEdit;
    editor->setObjectName(u"zunoEditorText"_s);
    editor->setAccessibleName(u"Editing: "_s + name);
    editor->setFrameShape(QFrame::NoFrame);
    editor->setStyleSheet(u"QPlainTextEdit { background: transparent; border: none; padding: 0; }"_s);
    editor->viewport()->setAutoFillBackground(false);
    QFont mono;
    mono.setFamilies({VantryTheme::monoFamily(), u"monospace"_s});
    mono.setStyleHint(QFont::Monospace);
    mono.setPixelSize(13);
    editor->setFont(mono);
    editor->setTabStopDistance(QFontMetricsF(mono).horizontalAdvance(u' ') * 4);
    editor->setLineWrapMode(QPlainTextEdit::NoWrap);
    // The editor knows only "\n"; the file's own line ending comes back when it is saved. Changed
    // in place: a large text is not held twice.
    text.replace(u"\r\n"_s, u"\n"_s).replace(u'\r', u'\n');
    editor->setPlainText(text);
    text = QString();
    editor->document()->setModified(false);
    // Modified text is never dropped by a stray Escape or a tap beside the editor; the close
    // button and Cancel still close it.
    QObject::connect(editor->document(), &QTextDocument::modificationChanged, dialog,
                     [guard](bool modified) {
                         if (guard)
                             guard->setBarrierDismissible(!modified);
                     });
    session->editor = editor;
    frameLayout->addWidget(editor);
    bodyLayout->addWidget(frame, 1);

    if (isMarkdown) {
        auto *agent = new tk::Button(_t("zunoHandToAgent"), tk::ButtonVariant::tonal);
        agent->setObjectName(u"zunoHandToAgent"_s);
        agent->setIconName(u"smart_toy"_s);
        agent->setFullWidth(true);
        agent->setButtonHeight(44);
        QObject::connect(agent, &QPushButton::clicked, this, [this, guard, self] {
            // Edits not saved are dropped: nothing is saved, copied or sent.
            if (guard)
                guard->dismiss();
            if (!alive(self))
                return;
            _currentTab = 1;
            rebuild();
        });
        bodyLayout->addWidget(agent);
    }

    auto *actions = new QHBoxLayout;
    actions->setContentsMargins(0, 0, 0, 0);
    actions->setSpacing(8);
    actions->addStretch(1);
    auto *cancel = new tk::Button(_t("zunoCancel"), tk::ButtonVariant::text);
    cancel->setObjectName(u"zunoEditorCancel"_s);
    QObject::connect(cancel, &QPushButton::clicked, cancel, [guard] {
        if (guard)
            guard->dismiss();
    });
    actions->addWidget(cancel);
    auto *save = new tk::Button(_t("zunoSaveChanges"), tk::ButtonVariant::filled);
    save->setObjectName(u"zunoEditorSave"_s);
    save->setIconName(u"save"_s);
    save->setBackground(tk::ColorRole::primary);
    save->setForeground(QColor(Qt::white));
    // White also while the button is off during the save.
    save->setProgressColor(QColor(Qt::white));
    QObject::connect(save, &QPushButton::clicked, this, [this, sessionGuard, self] {
        if (!sessionGuard || !alive(self) || sessionGuard->saving || sessionGuard->unreadable)
            return;
        DashboardEditorSession *s = sessionGuard;
        // Unedited text goes back exactly as it came; edited text keeps the file's line ending.
        const QByteArray out = s->editor->document()->isModified()
                                   ? editorText(s->editor, s->ending).toUtf8()
                                   : s->original;
        engine::detach(_saveEditedFile(sessionGuard, s->item, out, s->version), u"ZunoDashboardPage._save"_s);
    });
    actions->addWidget(save);
    session->cancel = cancel;
    session->save = save;
    session->setSaving(false);
    bodyLayout->addLayout(actions);
    column->addWidget(body, 1);

    dialog->setContent(content);
    dialog->open();
    editor->setFocus();
}

QCoro::Task<void> ZunoDashboardPageState::_saveEditedFile(QPointer<DashboardEditorSession> session, WebDAVItem item,
                                                          QByteArray bytes, WebDAVFileVersion version)
{
    QPointer<ZunoDashboardPage> self = _self;
    if (session)
        session->setSaving(true);
    std::optional<QString> failure;
    bool conflict = false;
    try {
        // Only over the version that was opened: a change made meanwhile (by an agent on the mount
        // or on WebDAV) is never replaced.
        co_await WebDAVService::instance().uploadFile(DriveFormats::parentFolder(item.path()), item.name().toString(),
                                                      std::move(bytes), std::move(version));
    } catch (const WebDAVConflict &) {
        conflict = true;
    } catch (const std::exception &e) {
        failure = QString::fromUtf8(e.what());
    }
    if (!alive(self))
        co_return;
    if (conflict || failure) {
        // The editor keeps its text and can try again.
        if (session)
            session->setSaving(false);
        QString text = conflict ? _t("zunoFileChangedOnServer") : _t("zunoUploadError");
        text.replace(u"{error}"_s, failure.value_or(QString()));
        showAppSnack(_page, text);
        co_return;
    }
    if (session) {
        session->setSaving(false);
        session->dialog->done(QVariant());
    }
    // Also after the editor was closed during the save: the listing shows the new size and date.
    engine::detach(_loadDriveItems(), u"ZunoDashboardPage._loadDriveItems"_s);
}
