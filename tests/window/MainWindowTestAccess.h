/*
 * Wraps a main window by reference and forwards to it, so a test reads and changes the window's
 * own state instead of a copy. Inside makes a short-lived wrapper for each access; the window has
 * to outlive the wrapper and every reference taken through it.
 */
#pragma once
// The main window's state, for tests only: what its controls hold and where it works.
#include <string>

#include <wx/menu.h>

#include "window/BrindlecastDlg.h"

class MainWindowTestAccess {
public:
    explicit MainWindowTestAccess(CBrindlecastDlg& window) : m_Window(window) {}

    // A reference to the pointer itself, so a test can also make the window hold another
    // collection.
    ProgramCollection*& Collection() { return m_Window.m_Collection; }
    std::string& WorkingDirectory() { return m_Window.m_WorkingDirectory; }
    std::string& IniPath() { return m_Window.m_IniPath; }
    int& SaveOnExit() { return m_Window.m_SaveOnExit; }
    wxOwnerDrawnComboBox* Selector() { return m_Window.m_Selector; }
    wxCheckBox* SaveOnExitCheck() { return m_Window.m_SaveOnExitCheck; }
    wxTextCtrl* SourcePathField() { return m_Window.m_SourcePathField; }
    wxStaticText* SavePathLabel() { return m_Window.m_SavePathLabel; }
    wxButton* ChooseSourceButton() { return m_Window.m_ChooseSourceButton; }
    wxButton* BackupButton() { return m_Window.m_BackupButton; }
    wxBitmapButton* Banner() { return m_Window.m_Banner; }
    wxStaticText* StatusLine() { return m_Window.m_StatusLine; }
    wxHyperlinkCtrl* StatusUndo() { return m_Window.m_StatusUndo; }
    void AppendUndoDelete(wxMenu& menu) { m_Window.AppendUndoDelete(menu); }
    const std::string& RecoveryPath() { return m_Window.m_RecoveryPath; }

private:
    CBrindlecastDlg& m_Window;
};

// Dereferences the pointer at once, so it needs an open window.
inline MainWindowTestAccess Inside(CBrindlecastDlg* window) {
    return MainWindowTestAccess(*window);
}
