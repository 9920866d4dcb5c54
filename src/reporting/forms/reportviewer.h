#pragma once
// The report viewer's window: the preview of a laid-out report with its
// toolbar and keys (print, zoom, page turning, PDF, PDF folder, mail,
// messaging), and the data grid page with its five dataset grids.
#include <QDialog>
#include <QSize>

#include <array>
#include <string>

#include "platform/db/dataset.h"

class QAbstractButton;
class QCheckBox;
class QLabel;
class QScrollArea;
class QSpinBox;
class QTabWidget;

namespace qnl {

class TfrmREP000;
class TQnlGrid;
namespace ui { class TStatusBar; }

class TfrmREP000View : public QDialog {
public:
    explicit TfrmREP000View(TfrmREP000& xForm, QWidget* parent = nullptr);

    static constexpr int kZoomMin = 50;      // arrow-key zoom limits
    static constexpr int kZoomMax = 300;
    static constexpr int kTurnZoom = 54;     // at or below: Up/Down turn pages
    // The size the viewer opens at when the screen has room for it (wider when
    // its tools need it), and the room left for a window manager's frame.
    static constexpr QSize kWantedSize{900, 1000};
    static constexpr QSize kFrameRoom{16, 40};

    int currentPage() const { return page_; }     // 1-based
    int zoom() const;                              // percent
    void showPage(int xPage);
    void setZoom(int xPercent);

    // Toolbar commands.
    void PrintReport();        // Ctrl+P
    void PageWidth();
    void WholePage();
    void FullView();
    void ZoomStep(int xBy);    // Left/Right
    void LineStep(int xBy);    // Up/Down, mouse wheel
    void PrintToPDF();
    void OpenPDFLocation();
    void EMail();              // Ctrl+E
    void WhatsApp();
    void DataGrid();           // Ctrl+G
    void GridOutPutOnly();
    void GridCustom();
    void GridGroupBox();
    void GridColSort();
    void GridExcel();
    void GridFilter();

    // The PDF name of a tool: "pdf" (Print to PDF, messaging) or "mail".
    std::string toolPdfName(const std::string& xTool) const;

    // Handles a key of the viewer; true when it was one of the viewer's keys.
    bool viewerKey(int xKey, Qt::KeyboardModifiers xMods);

    QTabWidget* pages() const { return tabs_; }
    QTabWidget* gridPages() const { return gridTabs_; }
    QSpinBox* pageBox() const { return pageBox_; }
    QSpinBox* zoomBox() const { return zoomBox_; }
    QLabel* pageImage() const { return image_; }
    QScrollArea* scrollArea() const { return scroll_; }
    TQnlGrid* grid(int xIndex) const { return grids_[xIndex]; }   // 0..4
    // The grid of the active dataset page.
    TQnlGrid* activeGrid() const;
    QCheckBox* outlookBox() const { return chkOutlook_; }
    QAbstractButton* button(const std::string& xName) const;
    ui::TStatusBar* statusBar() const { return status_; }
    bool previewTabVisible() const;

    // The saved-layout names of the dataset pages.
    static std::string layoutName(int xIndex);

protected:
    void keyPressEvent(QKeyEvent* e) override;
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    void refresh();
    void fitToScreen();
    void showFilterRowState();
    std::string writeToolPdf(const std::string& xTool);
    void regenerate();
    TfrmREP000& form_;
    int page_ = 1;
    QTabWidget* tabs_ = nullptr;
    QTabWidget* gridTabs_ = nullptr;
    QSpinBox* pageBox_ = nullptr;
    QSpinBox* zoomBox_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    QLabel* image_ = nullptr;
    QCheckBox* chkOutlook_ = nullptr;
    ui::TStatusBar* status_ = nullptr;
    std::array<TQnlGrid*, 5> grids_{};
    std::array<Dataset, 5> unfiltered_;
    std::array<bool, 5> loaded_{};
};

// Installs the window as the viewer's preview and grid (call once at start-up).
// Without a display a preview is not shown.
void rep_InstallReportViewer();

} // namespace qnl
