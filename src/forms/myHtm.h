#pragma once

#include "platform/print/htmlviewer.h"

#include <QWidget>

#include <memory>

namespace Tarquil {

// The hidden host of a runtime's HTML viewer, which lays out the HTML output for the print
// preview and the printer. The runtime sets the viewer's print scale (96 / the screen's pixels per
// inch) and its picture request.
class THtmForm : public QWidget {
    Q_OBJECT
public:
    explicit THtmForm(QWidget* parent = nullptr);
    ~THtmForm() override;

    // Owned by the form; print margins 0.7 cm on every side.
    const std::unique_ptr<THtmlViewer> Viewer;
};

} // namespace Tarquil
