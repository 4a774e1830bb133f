# Sourced by the packaging tests: check_desktop_entry FILE EXECUTABLE fails
# (through the caller's fail) unless the installed desktop entry is valid,
# names the installed executable by its absolute path and lists KWin's fake
# input, which KWin grants only to such an entry's program.
check_desktop_entry() {
  local file="$1" exe="$2"
  [ -f "$file" ] || fail "$file is not installed"
  desktop-file-validate "$file" || fail "installed desktop file $file"
  grep -qx "Exec=$exe" "$file" || fail "$file: Exec= is not $exe: $(grep '^Exec=' "$file")"
  grep -qx "X-KDE-Wayland-Interfaces=org_kde_kwin_fake_input" "$file" ||
    fail "$file does not list org_kde_kwin_fake_input in X-KDE-Wayland-Interfaces"
}
