#include "reporting/forms/reportviewer.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

#include "platform/ui/window.h"
#include "reporting/viewer.h"

namespace qnl {

TfrmREP000View::TfrmREP000View(TfrmREP000& xForm, QWidget* parent) : QDialog(parent), form_(xForm) {
    setWindowTitle("Report Viewer");
    setObjectName("frmREP000");
    resize(900, 1000);
    auto* root = new QVBoxLayout(this);
    tabs_ = new QTabWidget(this);
    tabs_->tabBar()->hide();
    root->addWidget(tabs_);

    auto* preview = new QWidget;
    preview->setObjectName("pgPage0");
    auto* pv = new QVBoxLayout(preview);
    auto* bar = new QHBoxLayout;
    auto button = [&](const char* text, auto fn) {
        auto* b = new QPushButton(text);
        QObject::connect(b, &QPushButton::clicked, this, fn);
        bar->addWidget(b);
    };
    button("|<", [this] { showPage(1); });
    button("<", [this] { showPage(page_ - 1); });
    pageBox_ = new QSpinBox;
    pageBox_->setRange(1, std::max(1, form_.pages.pageCount()));
    bar->addWidget(pageBox_);
    button(">", [this] { showPage(page_ + 1); });
    button(">|", [this] { showPage(form_.pages.pageCount()); });
    bar->addSpacing(20);
    zoomBox_ = new QSpinBox;
    zoomBox_->setRange(25, 400);
    zoomBox_->setSingleStep(25);
    zoomBox_->setSuffix(" %");
    zoomBox_->setValue(100);
    bar->addWidget(zoomBox_);
    bar->addStretch();
    button("Close", [this] { accept(); });
    pv->addLayout(bar);
    scroll_ = new QScrollArea;
    image_ = new QLabel;
    image_->setAlignment(Qt::AlignCenter);
    scroll_->setWidget(image_);
    scroll_->setWidgetResizable(true);
    pv->addWidget(scroll_);
    tabs_->addTab(preview, "Report Preview");

    auto* gridPage = new QWidget;
    gridPage->setObjectName("pgPage1");
    auto* gv = new QVBoxLayout(gridPage);
    grid_ = new QTableWidget;
    gv->addWidget(grid_);
    tabs_->addTab(gridPage, "Report Data Grid");
    tabs_->setCurrentIndex(0);

    QObject::connect(pageBox_, &QSpinBox::valueChanged, this, [this](int v) { if (v != page_) showPage(v); });
    QObject::connect(zoomBox_, &QSpinBox::valueChanged, this, [this](int) { refresh(); });
    refresh();
}

int TfrmREP000View::zoom() const { return zoomBox_->value(); }

void TfrmREP000View::showPage(int xPage) {
    int n = form_.pages.pageCount();
    if (n == 0) return;
    page_ = std::clamp(xPage, 1, n);
    pageBox_->setValue(page_);
    refresh();
}

void TfrmREP000View::setZoom(int xPercent) { zoomBox_->setValue(xPercent); }

void TfrmREP000View::refresh() {
    if (form_.pages.pageCount() == 0) {
        image_->clear();
        return;
    }
    int i = page_ - 1;
    QImage img = zoom() == 100 && i < static_cast<int>(form_.previewPages.size())
                     ? form_.previewPages[i]
                     : form_.pages.renderPage(i, 96.0 * zoom() / 100.0);
    image_->setPixmap(QPixmap::fromImage(img));
}

void rep_InstallReportViewer() {
    gReportPreview = [](TfrmREP000& form) {
        if (ui::headless()) {
            // Nobody could look at it: the pages stay in the viewer.
            gLastPreviewPages = form.previewPages;
            return;
        }
        TfrmREP000View view(form);
        view.exec();
    };
}

} // namespace qnl
