/*
 * Builds a window-modal dialog that shows a PlaceholderView for its title above a single Close
 * button. Close rejects, and done then deletes the dialog because WA_DeleteOnClose is set.
 */
#include "UI/Common/SheetDialog.h"

#include "UI/Common/PlaceholderView.h"

#include <QDialogButtonBox>
#include <QVBoxLayout>

SheetDialog::SheetDialog(const QString& title, QWidget* window)
    : QDialog(window)
{
    setWindowTitle(title);
    setWindowModality(Qt::WindowModal);
    setAttribute(Qt::WA_DeleteOnClose);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new PlaceholderView(title, this), 1);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}
