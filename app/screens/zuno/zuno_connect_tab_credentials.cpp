// The Connect tab's lower cards: the drive credentials with token rotation, the agent
// instructions and the platform rules.

#include "common/app_snack.h"
#include "localization/localization.h"
#include "screens/zuno/zuno_connect_tab_state.h"
#include "screens/zuno/zuno_connect_tab_widgets.h"
#include "services/agent_prompt.h"
#include "services/api_exception.h"
#include "services/cloud_drive_service.h"
#include "services/desktop_mount_service.h"
#include "services/webdav_service.h"
#include "theme/vantry_theme.h"
#include "utils/extensions.h"

#include <engine/binding.h>
#include <toolkit/button.h>
#include <toolkit/card.h>
#include <toolkit/icon.h>
#include <toolkit/label.h>
#include <toolkit/snack_bar.h>
#include <toolkit/theme.h>

#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QMimeData>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using namespace ZunoConnectUi;

namespace {

// The limits keep the mask from showing a secret's real length outside 8 to 32 characters.
constexpr int minMask = 8;
constexpr int maxMask = 32;

// The dots that stand for a hidden secret: one per character, at least 8 and at most 32.
QString masked(const QString &value)
{
    // Counting by code point makes a character outside the BMP count as one. A 5-character token
    // shows 8 bullets, and a 40-character one shows 32.
    const int n = qBound(minMask, int(value.toUcs4().size()), maxMask);
    return QString(n, QChar(0x2022));
}

// Plain text, marked for clipboard managers and the system's clipboard history as a secret they
// should not keep.
QMimeData *secretMimeData(const QString &text)
{
    // The QMimeData is handed to QClipboard::setMimeData in _copy, and the clipboard then owns it.
    auto *data = new QMimeData;
    data->setText(text);
    data->setData(u"x-kde-passwordManagerHint"_s, "secret");
    // The same four-byte value is given to all three Windows formats below, through Qt's naming
    // for custom Windows clipboard formats.
    const QByteArray no(4, '\0');
    data->setData(uR"(application/x-qt-windows-mime;value="ExcludeClipboardContentFromMonitorProcessing")"_s, no);
    data->setData(uR"(application/x-qt-windows-mime;value="CanIncludeInClipboardHistory")"_s, no);
    data->setData(uR"(application/x-qt-windows-mime;value="CanUploadToCloudClipboard")"_s, no);
    return data;
}

QString copyText()
{
    // Reuses Qt's own translated "&Copy" string and strips the mnemonic ampersand, so "&Copy"
    // becomes "Copy". When no translation is loaded, Qt returns the source text.
    return QCoreApplication::translate("QWidgetTextControl", "&Copy").remove(u'&');
}

} // namespace

// The four fields share one list. Their order here is their order on the card, and each field's
// index in _fields is what its copy button looks up later.
QWidget *ZunoConnectTabState::_credentialsCard()
{
    const auto [card, column] = _card(u"zunoCredentialsCard"_s, u"zunoCredentialsHeading"_s, u"vpn_key"_s, &_credentialsTitle, 16);

    _fields = {
        {u"zunoWebdavEndpoint"_s, false, u"zunoEndpoint"_s},
        {u"zunoRemoteFolder"_s, false, u"zunoRemoteFolder"_s},
        {u"zunoUsername"_s, false, u"zunoUsername"_s},
        {u"zunoSecretToken"_s, true, u"zunoToken"_s},
    };
    // The field is passed by reference so that _field can store its widget pointers into this list
    // element. rebuildCredentials() later writes to those pointers.
    for (Field &field : _fields) {
        column->addWidget(_field(field));
        column->addSpacing(12);
    }

    _tokenWarning = text(u"zunoTokenWarning"_s, 12, QFont::Normal);
    column->addWidget(_tokenWarning);
    column->addSpacing(14);

    // The button's text and colours are set in rebuildCredentials(), which also disables it while
    // a rotation runs.
    _rotateButton = new tk::Button({}, tk::ButtonVariant::outlined);
    _rotateButton->setObjectName(u"zunoGenerateNewToken"_s);
    _rotateButton->setIconName(u"autorenew"_s);
    _rotateButton->setFullWidth(true);
    _rotateButton->setButtonHeight(44);
    _rotateButton->setCornerRadius(12);
    // The check on _rotating keeps a second rotation from starting while one runs, even if a click
    // arrives before the button is disabled.
    QObject::connect(_rotateButton, &QPushButton::clicked, this, [this] {
        if (!_rotating)
            engine::detach(_rotate(), u"ZunoConnectTab._rotate"_s);
    });
    column->addWidget(_rotateButton);

    return card;
}

// Builds a caption above a rounded box holding the elided monospace value. A secret field also
// gets an eye toggle, and every field gets a copy button. The field must be an element of _fields,
// because its index is worked out from its address.
QWidget *ZunoConnectTabState::_field(Field &field)
{
    auto *wrapper = new QWidget;
    wrapper->setObjectName(field.name + u"Field"_s);
    auto *column = new QVBoxLayout(wrapper);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    field.caption = text(field.name + u"Caption"_s, 11, QFont::Bold);
    column->addWidget(field.caption);

    field.box = new tk::Card;
    field.box->setObjectName(field.name + u"Box"_s);
    field.box->setRadius(12);
    auto *row = new QHBoxLayout(field.box);
    row->setContentsMargins(14, 4, 4, 4);
    row->setSpacing(2);
    field.value = new tk::Label({}, tk::TextRole::bodyMedium);
    field.value->setObjectName(field.name + u"Value"_s);
    field.value->setFamily(VantryTheme::monoFamily());
    field.value->setPixelSize(14);
    field.value->setElided(true);
    field.value->setMinimumHeight(40);
    row->addWidget(field.value, 1);

    // The lambda captures the index, not the field itself. The field is looked up in _fields at
    // click time, so the copy button reads the value current at that moment.
    const int index = int(&field - _fields.data());
    if (field.secret) {
        field.eye = new tk::IconButton(u"visibility"_s);
        field.eye->setObjectName(field.name + u"Eye"_s);
        field.eye->setButtonSize(36);
        field.eye->setIconPixelSize(20);
        // The toggle is shared, flipping _showToken for every secret field. rebuild() then redraws
        // the masks and the eye's icon and text.
        QObject::connect(field.eye, &QToolButton::clicked, this, [this] {
            _showToken = !_showToken;
            rebuild();
        });
        row->addWidget(field.eye);
    }
    field.copy = new tk::IconButton(u"content_copy"_s);
    field.copy->setObjectName(field.name + u"Copy"_s);
    field.copy->setButtonSize(36);
    field.copy->setIconPixelSize(20);
    // An empty value is neither copied nor announced.
    QObject::connect(field.copy, &QToolButton::clicked, this, [this, index] {
        const Field &f = _fields.at(index);
        const QString value = fieldValue(f);
        if (!value.isEmpty())
            _copy(value, _t(f.labelKey));
    });
    row->addWidget(field.copy);
    column->addWidget(field.box);
    return wrapper;
}

// A field is chosen by its labelKey. Any key other than the first three, which here is only the
// secret token's, falls through to the token.
QString ZunoConnectTabState::fieldValue(const Field &field) const
{
    if (field.labelKey == u"zunoWebdavEndpoint")
        return _host();
    if (field.labelKey == u"zunoRemoteFolder")
        return _remotePath();
    if (field.labelKey == u"zunoUsername")
        return _username();
    return _token();
}

void ZunoConnectTabState::rebuildCredentials()
{
    const bool isDark = dark();
    // Captions are uppercased with the localization's locale, so that language's casing rules
    // apply.
    const QLocale locale = S::of(_tab).locale().toQLocale();
    _credentialsTitle->setText(_t(u"zunoDriveCredentials"_s));
    for (Field &field : _fields) {
        const QString label = _t(field.labelKey);
        const QString value = fieldValue(field);
        field.caption->setText(locale.toUpper(label));
        field.caption->setColor(grey(isDark));
        field.box->setColor(QColor::fromRgba(isDark ? 0xFF2A2A2E : 0xFFF3F4F6));
        field.box->setBorder(QColor::fromRgba(isDark ? 0xFF34343A : 0xFFE5E7EB), 1);
        // Only a non-empty secret is masked while _showToken is false. An empty one shows the
        // dash, just as the other fields do.
        const bool hidden = field.secret && !_showToken && !value.isEmpty();
        const QString shown = value.isEmpty() ? u"—"_s : hidden ? masked(value) : value;
        field.value->setText(shown);
        // Heard with its caption while browsing; a hidden token only by its caption.
        field.value->setAccessibleName(hidden ? label : label + u": "_s + shown);
        // Only the secret field has an eye. It is disabled when there is no token to reveal.
        if (field.eye) {
            field.eye->setIconName(_showToken ? u"visibility_off"_s : u"visibility"_s);
            field.eye->setEnabled(!value.isEmpty());
            // It says what it does next, as a password field's eye does.
            const QString eye = _t(_showToken ? u"zunoHide"_s : u"zunoShow"_s);
            field.eye->setAccessibleName(eye);
            field.eye->setToolTip(eye);
        }
        // The copy button is disabled for an empty value, matching the empty check in its click
        // handler.
        field.copy->setEnabled(!value.isEmpty());
        // A screen reader hears the copy action together with the field's label, while the tooltip
        // gives the action alone.
        field.copy->setAccessibleName(copyText() + u": "_s + label);
        field.copy->setToolTip(copyText());
    }
    _tokenWarning->setText(_t(u"zunoTokenWarning"_s));
    _tokenWarning->setColor(grey(isDark));

    _rotateButton->setText(_t(u"zunoGenerateNewToken"_s));
    _rotateButton->setForeground(tk::ColorRole::primary);
    _rotateButton->setBorderColor(tk::ColorRole::primary);
    // The button is disabled and shows its loading state until _rotate() clears _rotating.
    _rotateButton->setEnabled(!_rotating);
    _rotateButton->setLoading(_rotating);
}

void ZunoConnectTabState::_copy(const QString &text, const QString &what)
{
    // A copied token, or a prompt that carries it, is kept out of clipboard histories.
    const QString token = _token();
    if (QClipboard *clipboard = QGuiApplication::clipboard()) {
        // The check for an empty token is needed because every string contains the empty string.
        // Without it, each copy would be marked secret whenever no token is held.
        if (!token.isEmpty() && text.contains(token))
            clipboard->setMimeData(secretMimeData(text));
        else
            clipboard->setText(text);
    }
    // A fixed snack bar that lasts two seconds, with {what} replaced by the label of what was
    // copied.
    tk::SnackBarOptions notice;
    notice.text = _t(u"zunoCopied"_s).replace(u"{what}"_s, what);
    notice.duration = 2000ms;
    notice.behavior = tk::SnackBarBehavior::fixed;
    notice.objectName = u"zunoCopiedNotice"_s;
    tk::showSnackBar(_tab, notice);
}

QCoro::Task<void> ZunoConnectTabState::_rotate()
{
    // With no page id there is nothing to rotate, and no dialog is shown.
    const std::optional<QString> pageId = WebDAVService::instance().pageId();
    if (!pageId)
        co_return;
    QPointer<ZunoConnectTab> tab(_tab);
    const bool yes = co_await confirm(_tab, u"zunoRotateDialog"_s, _t(u"zunoGenerateTokenTitle"_s),
                                      _t(u"zunoGenerateTokenBody"_s), _t(u"zunoCancel"_s), _t(u"zunoGenerate"_s));
    if (!yes || !isShown(tab))
        co_return;
    // Set before the wait, so the button stays disabled and loading while the credentials change.
    _rotating = true;
    rebuild();

    // The label and page id are read before the wait and captured by value, because the lambda
    // runs later inside changeCredentials.
    const QString label = _label();
    const QString id = *pageId;
    std::optional<QString> failure;
    RemountOutcome remount;
    try {
        // A mounted drive runs on the old token: unmounted first (its failure refuses the
        // rotation) and mounted again with the new one.
        std::function<QCoro::Task<void>()> rotate = [label, id] { return CloudDriveService::connect(label, id, true); };
        remount = co_await DesktopMountService::instance().changeCredentials(id, std::move(rotate));
    } catch (const MountChangeFailed &e) {
        failure = e.changeText() + u'\n' + _t(u"zunoMountFailed"_s) + u'\n' + e.remountText();
    } catch (const std::exception &e) {
        failure = errorText(e);
    }
    // The state is the tab's child. When the tab is gone, this object is gone too, so the return
    // comes before any member is touched.
    if (!isShown(tab))
        co_return;
    _rotating = false;
    // After a successful rotation the token is revealed, so the new value shows at once. After a
    // failure the visibility stays as it was.
    if (!failure)
        _showToken = true;
    rebuild();
    // Only one snack is shown. A failure wins, then a remount problem from remountProblem, then
    // the success message.
    if (failure)
        showSnack(*failure, VantryTheme::errorRed());
    else if (const std::optional<QString> problem = remountProblem(remount))
        showSnack(*problem, VantryTheme::errorRed());
    else
        showSnack(_t(u"zunoTokenGenerated"_s), VantryTheme::successGreen());
}

QWidget *ZunoConnectTabState::_promptCard()
{
    const auto [card, column] = _card(u"zunoPromptCard"_s, u"zunoPromptHeading"_s, u"description"_s, &_promptTitle, 10);
    _promptBody = text(u"zunoAgentInstructionsBody"_s, 14, QFont::Normal);
    column->addWidget(_promptBody);
    column->addSpacing(16);
    // The button's text and background come from rebuildPrompt(), and so does its enabled state,
    // which depends on a username being present.
    _copyPromptButton = new tk::Button({}, tk::ButtonVariant::filled);
    _copyPromptButton->setObjectName(u"zunoCopyInstructions"_s);
    _copyPromptButton->setIconName(u"content_copy"_s);
    _copyPromptButton->setFullWidth(true);
    _copyPromptButton->setButtonHeight(44);
    _copyPromptButton->setCornerRadius(12);
    _copyPromptButton->setForeground(QColor(Qt::white));
    QObject::connect(_copyPromptButton, &QPushButton::clicked, this, [this] { _copyPrompt(); });
    column->addWidget(_copyPromptButton);
    return card;
}

void ZunoConnectTabState::rebuildPrompt()
{
    _promptTitle->setText(_t(u"zunoAgentInstructions"_s));
    _promptBody->setText(_t(u"zunoAgentInstructionsBody"_s));
    _promptBody->setColor(grey(dark()));
    _copyPromptButton->setText(_t(u"zunoCopyInstructions"_s));
    _copyPromptButton->setBackground(ThemeExt::primary(_tab));
    // The prompt is built around the username, so without one there is nothing to copy.
    _copyPromptButton->setEnabled(!_username().isEmpty());
}

void ZunoConnectTabState::_copyPrompt()
{
    const QString user = _username();
    if (user.isEmpty())
        return;
    const QString lang = S::of(_tab).locale().languageCode;
    // The prompt carries the current token, so _copy marks it as a secret for the clipboard.
    const QString prompt = AgentPrompt::build(user, lang, _remotePath(), _label(), user, std::nullopt, _token());
    _copy(prompt, _t(u"zunoAgentInstructions"_s));
}

QWidget *ZunoConnectTabState::_rulesCard()
{
    const auto [card, column] = _card(u"zunoRulesCard"_s, u"zunoRulesHeading"_s, u"rule"_s, &_rulesTitle, 6);
    // Each rule pairs a title key with a body key. The widgets made for them are stored back into
    // the same element, so rebuildRules() can retranslate them.
    _rules = {
        {u"zunoRuleStaticTitle"_s, u"zunoRuleStaticBody"_s},
        {u"zunoRuleI18nTitle"_s, u"zunoRuleI18nBody"_s},
        {u"zunoRuleDocsTitle"_s, u"zunoRuleDocsBody"_s},
        {u"zunoRuleKeysTitle"_s, u"zunoRuleKeysBody"_s},
    };
    // Taken by reference so that the title and body pointers land in _rules itself, not in a copy.
    for (Rule &rule : _rules) {
        auto *row = new QHBoxLayout;
        row->setContentsMargins(0, 12, 0, 0);
        row->setSpacing(12);
        auto *tick = new tk::IconView(u"check_circle"_s, 20);
        tick->setColor(VantryTheme::successGreen());
        row->addWidget(tick, 0, Qt::AlignTop);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        rule.title = text(rule.titleKey, 14, QFont::DemiBold);
        rule.body = text(rule.bodyKey, 12, QFont::Normal);
        texts->addWidget(rule.title);
        texts->addWidget(rule.body);
        row->addLayout(texts, 1);
        column->addLayout(row);
    }
    return card;
}

void ZunoConnectTabState::rebuildRules()
{
    _rulesTitle->setText(_t(u"zunoRulesTitle"_s));
    for (Rule &rule : _rules) {
        rule.title->setText(_t(rule.titleKey));
        rule.body->setText(_t(rule.bodyKey));
        // Only the body is greyed. The titles keep the label's default colour in both modes.
        rule.body->setColor(grey(dark()));
    }
}
