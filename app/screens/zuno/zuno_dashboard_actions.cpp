// The Drive tab's write actions: the row menu with its delete confirmation, and the add sheet
// with upload and new folder. Each change on the drive ends with a new listing.
#include "screens/zuno/zuno_dashboard_page_state.h"

#include "common/adaptive_dialog.h"
#include "common/app_snack.h"
#include "common/file_picker.h"
#include "models/errors.h"
#include "services/upload_source.h"
#include "services/webdav_service.h"
#include "theme/vantry_theme.h"

#include <engine/binding.h>
#include <toolkit/bottom_sheet.h>
#include <toolkit/button.h>
#include <toolkit/dialog.h>
#include <toolkit/list_tile.h>
#include <toolkit/list_view.h>
#include <toolkit/popup_menu.h>
#include <toolkit/text_field.h>

#include <QLineEdit>

using namespace Qt::StringLiterals;

namespace {

// A failure of our own that is not the server's: its text form is "Exception: " and its message.
class PlainException : public AppError
{
public:
    explicit PlainException(const QString &message) : AppError(u"Exception: "_s + message) {}
};

bool isTrue(const QVariant &answer)
{
    return answer.typeId() == QMetaType::Bool && answer.toBool();
}

} // namespace

QCoro::Task<void> ZunoDashboardPageState::_rowMenu(WebDAVItem item, QRect anchor)
{
    QPointer<ZunoDashboardPage> self = _self;
    if (!_list)
        co_return;
    tk::MenuItem open(_t("zunoOpen"), u"open"_s, u"visibility"_s);
    open.objectName = u"zunoRowMenuOpen"_s;
    tk::MenuItem remove(_t("zunoDelete"), u"delete"_s, u"delete"_s, VantryTheme::errorRed());
    remove.destructive = true;
    remove.objectName = u"zunoRowMenuDelete"_s;
    std::vector<tk::MenuItem> entries{open, remove};
    const QVariant choice = co_await tk::showPopupMenu(_list->viewport(), anchor, std::move(entries));
    if (!alive(self))
        co_return;
    if (choice == u"open"_s)
        _openItem(item);
    else if (choice == u"delete"_s)
        engine::detach(_deleteItem(item), u"ZunoDashboardPage._deleteItem"_s);
}

QCoro::Task<void> ZunoDashboardPageState::_deleteItem(WebDAVItem item)
{
    QPointer<ZunoDashboardPage> self = _self;
    auto *dialog = new tk::Dialog(_page);
    dialog->setObjectName(u"zunoDeleteDialog"_s);
    dialog->setTitle(_t("zunoDeleteItem"));
    QString text = _t("zunoDeleteConfirm");
    text.replace(u"{name}"_s, item.name().toString());
    dialog->setText(text);
    QPointer<tk::Dialog> guard(dialog);
    tk::Button *cancel = adaptiveDialogAction(_t("zunoCancel"), [guard] {
        if (guard)
            guard->done(false);
    });
    cancel->setObjectName(u"zunoDeleteCancel"_s);
    AdaptiveDialogActionOptions destructive;
    destructive.isDestructiveAction = true;
    tk::Button *confirm = adaptiveDialogAction(_t("zunoDelete"), [guard] {
        if (guard)
            guard->done(true);
    }, destructive);
    confirm->setObjectName(u"zunoDeleteConfirm"_s);
    dialog->addActionWidget(cancel);
    dialog->addActionWidget(confirm);
    const QVariant answer = co_await dialog->open();
    if (!alive(self) || !isTrue(answer))
        co_return;

    std::optional<QString> failure;
    try {
        co_await WebDAVService::instance().deleteItem(item.path());
    } catch (const std::exception &e) {
        failure = QString::fromUtf8(e.what());
    }
    if (!alive(self))
        co_return;
    if (failure) {
        // The listing stays as it was before the action.
        showAppSnack(_page, *failure);
        co_return;
    }
    engine::detach(_loadDriveItems(), u"ZunoDashboardPage._loadDriveItems"_s);
}

void ZunoDashboardPageState::_showAddSheet()
{
    auto *sheet = new tk::BottomSheet(_page);
    sheet->setObjectName(u"zunoAddSheet"_s);
    // Named as the add button that opens it: the sheet has no title of its own.
    sheet->setAccessibleName(_addButton->accessibleName());
    sheet->setBackground(tk::ColorRole::surface);
    QPointer<tk::BottomSheet> guard(sheet);
    auto addRow = [&](const QString &icon, const QString &label, const QString &name, const QString &value) {
        auto *tile = new tk::ListTile(label);
        tile->setObjectName(name);
        tile->setLeadingIcon(icon, tk::ColorRole::primary);
        tile->setBackground(QColor(Qt::transparent));
        QObject::connect(tile, &QAbstractButton::clicked, tile, [guard, value] {
            if (guard)
                guard->done(value);
        });
        sheet->contentLayout()->addWidget(tile);
    };
    addRow(u"upload_file"_s, _t("zunoUploadFile"), u"zunoAddUpload"_s, u"upload"_s);
    addRow(u"create_new_folder"_s, _t("zunoNewFolder"), u"zunoAddFolder"_s, u"folder"_s);
    QPointer<ZunoDashboardPage> self = _self;
    // The sheet is gone before either flow starts.
    QCoro::connect(sheet->open(), this, [this, self](const QVariant &choice) {
        if (!alive(self))
            return;
        if (choice == u"upload"_s)
            engine::detach(_pickAndUploadFile(), u"ZunoDashboardPage._pickAndUploadFile"_s);
        else if (choice == u"folder"_s)
            engine::detach(_createFolder(), u"ZunoDashboardPage._createFolder"_s);
    });
}

QCoro::Task<void> ZunoDashboardPageState::_pickAndUploadFile()
{
    QPointer<ZunoDashboardPage> self = _self;
    // The folder on screen when Upload was chosen, whatever is opened while the dialog is up.
    const QString folder = _currentPath;
    std::optional<QString> failure;
    try {
        std::optional<PickedFile> picked = co_await FilePicker::pickFile(_page, false);
        if (!picked || !alive(self))
            co_return; // cancelled: nothing to say
        co_await _uploadPicked(folder, *picked);
        if (!alive(self))
            co_return;
        engine::detach(_loadDriveItems(), u"ZunoDashboardPage._loadDriveItems"_s);
    } catch (const std::exception &e) {
        failure = QString::fromUtf8(e.what());
    }
    if (!alive(self) || !failure)
        co_return;
    QString text = _t("zunoUploadError");
    text.replace(u"{error}"_s, *failure);
    showAppSnack(_page, text);
}

QCoro::Task<void> ZunoDashboardPageState::_uploadPicked(QString folder, PickedFile picked)
{
    const QString unreadable = u"Could not read the selected file."_s;
    if (picked.path.isEmpty())
        throw PlainException(unreadable);
    // Read off the UI thread as it goes out: a slow share never holds the window, and memory
    // stays flat whatever the file's size.
    std::unique_ptr<UploadSource> source = co_await UploadSource::open(picked.path);
    if (!source) {
        // A pipe or a device has no size to announce (or the file would not open): read whole.
        std::optional<QByteArray> bytes = co_await FilePicker::readFile(picked.path);
        if (!bytes)
            throw PlainException(unreadable);
        co_await WebDAVService::instance().uploadFile(folder, picked.name, std::move(*bytes));
        co_return;
    }
    try {
        co_await WebDAVService::instance().uploadFile(folder, picked.name, *source);
    } catch (const WebDAVException &) {
        // A file that could not be read to its end is ours to report, not the server's.
        if (source->readFailed())
            throw PlainException(unreadable);
        throw;
    }
}

QCoro::Task<void> ZunoDashboardPageState::_createFolder()
{
    auto *dialog = new tk::Dialog(_page);
    dialog->setObjectName(u"zunoNewFolderDialog"_s);
    dialog->setTitle(_t("zunoNewFolder"));
    auto *field = new tk::TextField;
    field->setObjectName(u"zunoFolderName"_s);
    field->setHint(_t("zunoFolderNameHint"));
    field->lineEdit()->setAccessibleName(_t("zunoFolderNameHint"));
    dialog->setContent(adaptiveDialogContent(field));
    QPointer<tk::Dialog> guard(dialog);
    QPointer<tk::TextField> fieldGuard(field);
    auto create = [guard, fieldGuard] {
        if (!guard || !fieldGuard)
            return;
        const QString name = fieldGuard->text().trimmed();
        if (name.isEmpty())
            return; // a blank name keeps the dialog open
        guard->done(name);
    };
    tk::Button *cancel = adaptiveDialogAction(_t("zunoCancel"), [guard] {
        if (guard)
            guard->dismiss();
    });
    cancel->setObjectName(u"zunoNewFolderCancel"_s);
    tk::Button *confirm = adaptiveDialogAction(_t("zunoCreate"), create);
    confirm->setObjectName(u"zunoNewFolderCreate"_s);
    QObject::connect(field, &tk::TextField::submitted, field, create);
    dialog->addActionWidget(cancel);
    dialog->addActionWidget(confirm);
    QPointer<ZunoDashboardPage> self = _self;
    QCoro::connect(dialog->open(), this, [this, self](const QVariant &name) {
        if (alive(self) && name.typeId() == QMetaType::QString)
            engine::detach(_runCreateFolder(name.toString()), u"ZunoDashboardPage._createFolder"_s);
    });
    co_return;
}

QCoro::Task<void> ZunoDashboardPageState::_runCreateFolder(QString name)
{
    QPointer<ZunoDashboardPage> self = _self;
    std::optional<QString> failure;
    try {
        co_await WebDAVService::instance().createFolder(_currentPath, name);
    } catch (const std::exception &e) {
        failure = QString::fromUtf8(e.what());
    }
    if (!alive(self))
        co_return;
    if (failure) {
        showAppSnack(_page, *failure);
        co_return;
    }
    engine::detach(_loadDriveItems(), u"ZunoDashboardPage._loadDriveItems"_s);
}
