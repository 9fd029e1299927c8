#pragma once

#include "screens/zuno/zuno_connect_tab.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <optional>

class QVBoxLayout;
struct RemountOutcome;

namespace tk {
class Button;
class Card;
class Chip;
class IconButton;
class IconView;
class Label;
class LinearProgress;
class ScrollPage;
} // namespace tk

// The Connect tab's state. The widgets are made once; rebuild() puts the current state and the
// connection that WebDAVService holds now into them, so nothing of the connection is kept here.
class ZunoConnectTabState : public QObject
{
public:
    explicit ZunoConnectTabState(ZunoConnectTab *tab);

    bool _showToken = false;
    bool _rotating = false;
    bool _moving = false;

    // Over the current connection, read afresh at every call.
    QString _username() const;
    QString _label() const;
    QString _host() const;
    QString _token() const;
    QString _remotePath() const;
    QUrl _siteUri() const;

    void build();
    void rebuild();

    struct CardParts
    {
        tk::Card *card;
        QVBoxLayout *column; // below the heading and the gap
    };
    // A card of the tab: rounded, padded, headed by an icon and a bold title, then a gap.
    CardParts _card(const QString &objectName, const QString &heading, const QString &iconName, tk::Label **title,
                    int gap);
    QWidget *_header();
    QWidget *_siteAddressCard();
    QWidget *_credentialsCard();
    QWidget *_promptCard();
    QWidget *_rulesCard();

    QCoro::Task<void> _changeSubdomain(QString ext);
    QCoro::Task<void> _visitSite();
    QCoro::Task<void> _rotate();
    void _copy(const QString &text, const QString &what);
    void _copyPrompt();

private:
    // One labelled value box of the credentials card.
    struct Field
    {
        QString labelKey;
        bool secret = false;
        QString name;
        tk::Label *caption = nullptr;
        tk::Card *box = nullptr;
        tk::Label *value = nullptr;
        tk::IconButton *eye = nullptr;
        tk::IconButton *copy = nullptr;
    };
    struct Rule
    {
        QString titleKey;
        QString bodyKey;
        tk::Label *title = nullptr;
        tk::Label *body = nullptr;
    };

    QString _t(const QString &key) const;
    bool dark() const;
    QString fieldValue(const Field &field) const;
    QWidget *_field(Field &field);
    void rebuildSiteAddress();
    void rebuildCredentials();
    void rebuildPrompt();
    void rebuildRules();
    void showSnack(const QString &text, const QColor &background);
    // What to tell after a move or rotation of a mounted drive that did not mount again cleanly.
    std::optional<QString> remountProblem(const RemountOutcome &remount) const;

    ZunoConnectTab *_tab;
    tk::ScrollPage *_scroll = nullptr;
    QList<tk::Card *> _cards;

    tk::Label *_bannerTitle = nullptr;
    tk::Label *_bannerSubtitle = nullptr;

    tk::Label *_siteTitle = nullptr;
    tk::Label *_siteAddress = nullptr;
    tk::Button *_visitButton = nullptr;
    QWidget *_freeSection = nullptr;
    tk::Label *_freeCaption = nullptr;
    QWidget *_chipBox = nullptr;
    QList<tk::Chip *> _chips;
    tk::LinearProgress *_moveProgress = nullptr;
    tk::Label *_customNote = nullptr;

    tk::Label *_credentialsTitle = nullptr;
    QList<Field> _fields;
    tk::Label *_tokenWarning = nullptr;
    tk::Button *_rotateButton = nullptr;

    tk::Label *_promptTitle = nullptr;
    tk::Label *_promptBody = nullptr;
    tk::Button *_copyPromptButton = nullptr;

    tk::Label *_rulesTitle = nullptr;
    QList<Rule> _rules;
};
