#!/usr/bin/env bash
# The Window menu of a profile window lists the open windows and still leads
# to its Tool Bar submenu, however often it is opened: Window > Tool Bar >
# Hide Tool Bar hides the tool bar, kept in the settings for every window.
source "$(dirname "$0")/scenario.sh"
scenario_begin "$@"

_tool_bar_shown() {
    [[ $(setting BandPosition.bvMainFrame.59392 bp.Item.0.Style) == "$1" ]]
}

start_program
profile=$(wait_for_window '^Untitled1 - Brevanolith$')
press "$profile" alt+w Escape                 # the menu once, listing the window
press "$profile" alt+w
screenshot window-menu >/dev/null
press "$profile" t h                          # Tool Bar > Hide Tool Bar
wait_until "the tool bar is hidden" _tool_bar_shown 0
press "$profile" alt+f x
expect_exit 0
pass
