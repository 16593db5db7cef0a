#include "UI/Analysis/AnalysisPieces.h"

#include "UI/Common/BusySpinner.h"
#include "UI/Common/SymbolIcon.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLayout>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace AnalysisPieces {

QColor secondary() { return QColor(0x6e, 0x6e, 0x73); }
QColor accent() { return QColor(0x00, 0x7a, 0xff); }
QColor orange() { return QColor(0xff, 0x95, 0x00); }
QColor red() { return QColor(0xff, 0x3b, 0x30); }

QLabel* text(const QString& value, int pointSize, QWidget* parent, const QColor& colour, bool bold)
{
    auto* label = new QLabel(value, parent);
    label->setTextFormat(Qt::PlainText);
    QFont font = label->font();
    font.setPointSize(pointSize);
    font.setBold(bold);
    label->setFont(font);
    if (colour.isValid()) {
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, colour);
        label->setPalette(palette);
    }
    return label;
}

QLabel* chip(const QString& value, const QColor& tint, QWidget* parent)
{
    auto* label = text(value, 10, parent, tint);
    label->setObjectName(QStringLiteral("metaChip"));
    QColor fill = tint;
    fill.setAlphaF(0.12);
    label->setStyleSheet(QStringLiteral("#metaChip { background: rgba(%1,%2,%3,%4); border-radius: 4px; padding: 1px 6px; }")
                             .arg(fill.red())
                             .arg(fill.green())
                             .arg(fill.blue())
                             .arg(fill.alphaF()));
    return label;
}

QWidget* errorBox(const QString& title, const QString& message, QWidget* parent)
{
    auto* box = new QFrame(parent);
    box->setObjectName(QStringLiteral("errorBox"));
    box->setStyleSheet(QStringLiteral("#errorBox { background: rgba(255,59,48,0.08); border-radius: 6px; }"));
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(10, 8, 10, 8);
    row->setSpacing(8);
    row->addWidget(SymbolIcon::label(QStringLiteral("exclamationmark.triangle.fill"), 16, box), 0, Qt::AlignTop);
    auto* column = new QVBoxLayout;
    column->setSpacing(3);
    column->addWidget(text(title, 12, box, red(), true));
    QLabel* body = text(message, 11, box);
    body->setWordWrap(true);
    body->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(body);
    row->addLayout(column, 1);
    return box;
}

QWidget* briefSection(const QString& title, const QString& symbol, const QStringList& items, const QString& emptyText,
                      const QColor& tint, QWidget* parent)
{
    auto* section = new QWidget(parent);
    auto* column = new QVBoxLayout(section);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    auto* head = new QHBoxLayout;
    head->setSpacing(6);
    head->addWidget(new QLabel(section));
    static_cast<QLabel*>(head->itemAt(0)->widget())->setPixmap(SymbolIcon::tinted(symbol, 14, tint));
    head->addWidget(text(title, 13, section, tint, true));
    head->addStretch();
    column->addLayout(head);
    if (items.isEmpty())
        column->addWidget(text(emptyText, 11, section, secondary()));
    for (const QString& item : items) {
        QLabel* line = text(QStringLiteral("• ") + item, 12, section);
        line->setWordWrap(true);
        column->addWidget(line);
    }
    column->addStretch();
    return section;
}

QWidget* linkButton(const QString& value, const QString& symbol, QWidget* parent)
{
    auto* button = new QPushButton(value, parent);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    if (!symbol.isEmpty())
        button->setIcon(SymbolIcon::tinted(symbol, 12, accent()));
    QFont font = button->font();
    font.setPointSize(11);
    button->setFont(font);
    button->setStyleSheet(QStringLiteral("QPushButton { color: %1; border: none; padding: 0 2px; }"
                                         "QPushButton:disabled { color: %2; }")
                              .arg(accent().name(), secondary().name()));
    return button;
}

QString plainTip(const QString& value)
{
    return QStringLiteral("<p style='white-space:pre-wrap'>%1</p>").arg(value.toHtmlEscaped());
}

QWidget* divider(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setStyleSheet(QStringLiteral("color: rgba(0,0,0,0.12);"));
    return line;
}

QScrollArea* scrollColumn(QWidget* parent, int spacing, QVBoxLayout*& column)
{
    auto* scroll = new QScrollArea(parent);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* content = new QWidget(scroll);
    column = new QVBoxLayout(content);
    column->setContentsMargins(14, 14, 14, 14);
    column->setSpacing(spacing);
    scroll->setWidget(content);
    return scroll;
}

QLayout* busyRow(const QString& value, QWidget* parent)
{
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    row->addWidget(new BusySpinner(14, parent));
    row->addWidget(text(value, 12, parent, secondary()));
    row->addStretch();
    return row;
}

void clear(QLayout* layout)
{
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        if (QLayout* child = item->layout())
            clear(child);
        delete item;
    }
}

}  // namespace AnalysisPieces
