/*
 * Assembles the analysis screen as a stack of three faces: a blank page shown while the saved
 * login is being restored, the gateway login pane, and the content. The content is a header (the
 * read and search tab buttons, the day picker, the camera filter button, the user name and logout)
 * above a stack holding the read and search panes. Widgets only forward user actions to the
 * AnalysisModel. Every time the model emits changed(), refresh() reads the model and the gateway
 * again and brings the faces and header up to date. The model's eventOpened signal is passed
 * straight on as the view's own eventOpened.
 */
#include "UI/Analysis/AnalysisView.h"

#include "Analysis/AnalysisRefresh.h"
#include "UI/Analysis/AnalysisPieces.h"
#include "UI/Analysis/EventRows.h"
#include "UI/Analysis/LoginForm.h"
#include "UI/Analysis/ReadPane.h"
#include "UI/Analysis/SearchPane.h"
#include "UI/Common/Divider.h"
#include "UI/Common/SymbolIcon.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDateEdit>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

using namespace AnalysisPieces;

// Hands on a default Dependencies, so the model uses the shared gateway and health monitor, the
// application settings and the system clock.
AnalysisView::AnalysisView(DeviceStore* store, RecordingLibrary* library, OpenEventMoment onOpenEventMoment,
                           QWidget* parent)
    : AnalysisView(store, library, std::move(onOpenEventMoment), AnalysisModel::Dependencies{}, parent)
{
}

AnalysisView::AnalysisView(DeviceStore* store, RecordingLibrary* library, OpenEventMoment onOpenEventMoment,
                           AnalysisModel::Dependencies deps, QWidget* parent)
    : QWidget(parent)
    , m_store(store)
    , m_library(library)
    , m_onOpenEventMoment(std::move(onOpenEventMoment))
    , m_model(new AnalysisModel(std::move(deps), this))
{
    setObjectName(QStringLiteral("analysisView"));
    setMinimumSize(760, 520);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_faces = new QStackedWidget(this);
    layout->addWidget(m_faces);
    // This must stay at index 0, because refresh() selects the blank face by that index while the
    // gateway is restoring.
    m_faces->addWidget(new QWidget(m_faces));  // while the kept login is read from the keyring
    m_loginPane = buildLoginPane();
    m_faces->addWidget(m_loginPane);
    m_content = buildContent();
    m_faces->addWidget(m_content);
    connect(m_model, &AnalysisModel::changed, this, &AnalysisView::refresh);
    connect(m_model, &AnalysisModel::eventOpened, this, &AnalysisView::eventOpened);
    // Called once here so the first face and header already match the model before any changed()
    // arrives.
    refresh();
}

QWidget* AnalysisView::buildLoginPane()
{
    auto* pane = new QWidget(m_faces);
    pane->setObjectName(QStringLiteral("loginPane"));
    auto* column = new QVBoxLayout(pane);
    column->setContentsMargins(28, 28, 28, 28);
    column->setSpacing(14);
    column->addStretch();
    auto* lock = new QLabel(pane);
    lock->setPixmap(SymbolIcon::tinted(QStringLiteral("lock.shield"), 40, accent()));
    column->addWidget(lock, 0, Qt::AlignHCenter);
    column->addWidget(text(QStringLiteral("AI 事件分析需要登录网关"), 16, pane, {}, true), 0, Qt::AlignHCenter);
    // The gateway address in this text is read once, at construction, and is not updated later.
    QLabel* explain = wrappedText(QStringLiteral("简报与检索走本机网关（") + m_model->gateway().baseURL().toString() +
                                      QStringLiteral("）的鉴权接口。密码只用于这一次登录，不会保存。"),
                                  12, 420, pane, secondary());
    explain->setObjectName(QStringLiteral("loginExplain"));
    explain->setAlignment(Qt::AlignHCenter);
    column->addWidget(explain, 0, Qt::AlignHCenter);
    auto* form = new LoginForm(m_model->gateway(), pane);
    form->setFixedWidth(320);
    column->addWidget(form, 0, Qt::AlignHCenter);
    column->addStretch();
    return pane;
}

QWidget* AnalysisView::buildContent()
{
    auto* content = new QWidget(m_faces);
    content->setObjectName(QStringLiteral("analysisContent"));
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(14, 9, 14, 9);
    header->setSpacing(10);
    auto* tabs = new QFrame(content);
    tabs->setFixedWidth(180);
    auto* tabRow = new QHBoxLayout(tabs);
    tabRow->setContentsMargins(0, 0, 0, 0);
    tabRow->setSpacing(0);
    auto* group = new QButtonGroup(tabs);
    m_readTab = new QPushButton(QStringLiteral("阅读"), tabs);
    m_searchTab = new QPushButton(QStringLiteral("检索"), tabs);
    // A QButtonGroup is exclusive by default, so checking one tab button unchecks the other.
    for (QPushButton* button : {m_readTab, m_searchTab}) {
        button->setCheckable(true);
        group->addButton(button);
        tabRow->addWidget(button);
    }
    m_readTab->setObjectName(QStringLiteral("readTab"));
    m_searchTab->setObjectName(QStringLiteral("searchTab"));
    // These handlers only tell the model; the buttons' checked state is set back from the model in
    // refresh().
    connect(m_readTab, &QPushButton::clicked, this, [this] { m_model->setTab(AnalysisModel::Tab::Read); });
    connect(m_searchTab, &QPushButton::clicked, this, [this] { m_model->setTab(AnalysisModel::Tab::Search); });
    header->addWidget(tabs);

    m_date = new QDateEdit(content);
    m_date->setObjectName(QStringLiteral("pickedDate"));
    m_date->setCalendarPopup(true);
    m_date->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    // The date is set before dateChanged is connected, so filling in the initial value does not
    // call setPickedDate.
    m_date->setDate(m_model->pickedDate());
    connect(m_date, &QDateEdit::dateChanged, this, [this](const QDate& date) { m_model->setPickedDate(date); });
    header->addWidget(m_date);

    m_filter = new QToolButton(content);
    m_filter->setObjectName(QStringLiteral("cameraFilter"));
    m_filter->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_filter->setIcon(SymbolIcon::icon(QStringLiteral("line.3.horizontal.decrease.circle")));
    connect(m_filter, &QToolButton::clicked, this, &AnalysisView::showCameraPicker);
    header->addWidget(m_filter);
    header->addStretch();
    m_user = text({}, 11, content, secondary());
    m_user->setObjectName(QStringLiteral("currentUser"));
    header->addWidget(m_user);
    m_logout = linkButton(QStringLiteral("登出"), {}, content);
    m_logout->setObjectName(QStringLiteral("logout"));
    // linkButton returns a QWidget but creates a QPushButton, so the cast gives access to the
    // clicked signal.
    connect(static_cast<QPushButton*>(m_logout), &QPushButton::clicked, this, [this] { m_model->logout(); });
    header->addWidget(m_logout);
    column->addLayout(header);
    column->addWidget(horizontalDivider(content));

    m_tabs = new QStackedWidget(content);
    // The pane order must match the indexes refresh() uses: 0 for read, 1 for search.
    m_readPane = new ReadPane(*m_model, m_tabs);
    m_searchPane = new SearchPane(*m_model, m_tabs);
    m_tabs->addWidget(m_readPane);
    m_tabs->addWidget(m_searchPane);
    column->addWidget(m_tabs, 1);
    return content;
}

void AnalysisView::setThumbLoader(ThumbLoader& loader)
{
    m_readPane->rows()->setThumbLoader(loader);
    m_searchPane->rows()->setThumbLoader(loader);
}

void AnalysisView::showCameraPicker()
{
    // A Qt::Popup closes when the user clicks outside it, and WA_DeleteOnClose then frees it, so
    // each click on the filter builds a new picker.
    auto* popup = new QFrame(this, Qt::Popup);
    popup->setObjectName(QStringLiteral("cameraPicker"));
    popup->setAttribute(Qt::WA_DeleteOnClose);
    // A popup has no window frame of its own: without this edge it melts into the screen under it.
    popup->setFrameStyle(QFrame::StyledPanel | QFrame::Raised);
    popup->setFixedWidth(300);
    auto* column = new QVBoxLayout(popup);
    column->setContentsMargins(14, 14, 14, 14);
    column->setSpacing(8);
    auto* head = new QHBoxLayout;
    head->addWidget(text(QStringLiteral("按设备筛选"), 13, popup, {}, true));
    head->addStretch();
    auto* all = new QPushButton(QStringLiteral("全选"), popup);
    auto* none = new QPushButton(QStringLiteral("清空"), popup);
    head->addWidget(all);
    head->addWidget(none);
    column->addLayout(head);
    column->addWidget(text(QStringLiteral("不勾选 = 全部设备一起归纳"), 11, popup, secondary()));
    column->addWidget(horizontalDivider(popup));
    auto* list = new QVBoxLayout;
    column->addLayout(list);
    // Rebuilds the whole list from the model's state. It runs once now and again after "all" and
    // "none", because the existing check boxes would otherwise keep their old checks.
    const auto fill = [this, popup, list] {
        clear(list);
        if (m_model->gatewayCameras().isEmpty()) {
            // The 28 pixels are the column's 14-pixel left and right margins, so a note fits the
            // 300-pixel popup at 272 pixels.
            const int width = popup->width() - 28;
            // With no cameras, a load error is shown in red; without an error, a loading note is
            // shown instead.
            QLabel* note = m_model->cameraLoadError()
                               ? wrappedText(*m_model->cameraLoadError(), 11, width, popup, red())
                               : wrappedText(QStringLiteral("正在读取网关设备…"), 11, width, popup, secondary());
            note->setObjectName(QStringLiteral("cameraListNote"));
            list->addWidget(note);
        }
        for (const GatewayWire::GatewayCamera& camera : m_model->gatewayCameras()) {
            auto* row = new QHBoxLayout;
            auto* toggle = new QCheckBox(literalCaption(camera.name), popup);
            toggle->setChecked(m_model->selectedCameraIDs().contains(camera.id));
            const qint64 id = camera.id;
            // The id is copied out, so the lambda does not depend on the camera entry; each toggle
            // goes straight to the model.
            connect(toggle, &QCheckBox::toggled, this, [this, id](bool on) { m_model->setCameraSelected(id, on); });
            row->addWidget(toggle);
            // A status is shown only when the camera reports one and it is anything other than
            // "online".
            if (camera.status && *camera.status != QLatin1String("online"))
                row->addWidget(text(*camera.status, 10, popup, orange()));
            row->addStretch();
            list->addLayout(row);
        }
    };
    fill();
    // With the popup as context, these connections end when the popup is deleted.
    connect(all, &QPushButton::clicked, popup, [this, fill] {
        m_model->selectAllCameras();
        fill();
    });
    connect(none, &QPushButton::clicked, popup, [this, fill] {
        m_model->clearCameraSelection();
        fill();
    });
    // The size is computed before the move, and the popup opens at the filter button's bottom-left
    // corner in screen coordinates.
    popup->adjustSize();
    popup->move(m_filter->mapToGlobal(QPoint(0, m_filter->height())));
    popup->show();
}

void AnalysisView::refresh()
{
    GatewayClient& gateway = m_model->gateway();
    // Restoring comes first: the blank face is shown even while a login state exists, until the
    // restore ends.
    if (gateway.isRestoring())
        m_faces->setCurrentIndex(0);
    else
        m_faces->setCurrentWidget(gateway.isLoggedIn() ? m_content : m_loginPane);
    const bool read = m_model->tab() == AnalysisModel::Tab::Read;
    m_readTab->setChecked(read);
    m_searchTab->setChecked(!read);
    m_tabs->setCurrentIndex(read ? 0 : 1);
    m_date->setVisible(read);
    m_filter->setVisible(read);
    // Setting the date only when it differs keeps dateChanged from firing setPickedDate again with
    // the value the model already holds.
    if (m_date->date() != m_model->pickedDate())
        m_date->setDate(m_model->pickedDate());
    // The filter caption can carry outside text, so any ampersands are shown as written instead of
    // becoming mnemonics.
    m_filter->setText(literalCaption(m_model->cameraFilterText()));
    // With no current user the label is emptied; it is also hidden whenever the gateway is logged
    // out.
    m_user->setText(gateway.currentUser().value_or(QString()));
    m_user->setVisible(gateway.isLoggedIn());
    m_logout->setVisible(gateway.isLoggedIn());
}
