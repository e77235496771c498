#pragma once
// Runs a command's computation off the window's thread and waits for it
// without freezing the window.
//
// The caller's handler keeps its shape (read, compute, show) and its
// contract: RunWithProgress returns when the work has ended and rethrows the
// work's exception on the window's thread. While it waits, the window goes on
// repainting. User input is held back for the first moments; work that is
// still running after them shows an application-modal progress dialog with a
// Cancel button, so that no other command can start meanwhile. Cancel makes
// the work throw ECancelled (through the work control it polls).

#include <QString>
#include <cstdint>
#include <functional>

#include "platform/WorkControl.h"

class QProgressDialog;
class QWidget;

namespace korvel {

// How long work may run before the progress dialog shows.
inline constexpr int kProgressDelayMs = 150;

// Control's Steps as a share of TotalSteps, from 0 to kProgressRange (0 when
// the total is unknown), for a progress bar over that range.
inline constexpr int kProgressRange = 1000;
int ProgressValue(const TWorkControl& Control, uint64_t TotalSteps);

// Runs Work(Control) on a worker thread. TotalSteps is what Control.Steps
// reaches at the end (for the progress bar; 0 shows a busy bar).
void RunWithProgress(QWidget* Owner, const QString& Label, uint64_t TotalSteps,
                     TWorkControl& Control, const std::function<void(TWorkControl&)>& Work);

// Called with the dialog each time one is shown (tests cancel through it).
using TProgressHook = std::function<void(QProgressDialog&)>;
TProgressHook SetProgressHook(TProgressHook hook);

}  // namespace korvel
