#pragma once
// The report viewer's window: the preview of a laid-out report, page by page,
// with its page number and zoom boxes, and the page of the data grid.
#include <QDialog>

class QLabel;
class QScrollArea;
class QSpinBox;
class QTabWidget;
class QTableWidget;

namespace qnl {

class TfrmREP000;

class TfrmREP000View : public QDialog {
public:
    explicit TfrmREP000View(TfrmREP000& xForm, QWidget* parent = nullptr);

    int currentPage() const { return page_; }     // 1-based
    int zoom() const;                              // percent
    void showPage(int xPage);
    void setZoom(int xPercent);

    QTabWidget* pages() const { return tabs_; }
    QSpinBox* pageBox() const { return pageBox_; }
    QSpinBox* zoomBox() const { return zoomBox_; }
    QLabel* pageImage() const { return image_; }
    QTableWidget* dataGrid() const { return grid_; }

private:
    void refresh();
    TfrmREP000& form_;
    int page_ = 1;
    QTabWidget* tabs_ = nullptr;
    QSpinBox* pageBox_ = nullptr;
    QSpinBox* zoomBox_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    QLabel* image_ = nullptr;
    QTableWidget* grid_ = nullptr;
};

// Installs the window as the viewer's preview (call once at start-up when
// the program has a display). Without a display a preview is not shown.
void rep_InstallReportViewer();

} // namespace qnl
