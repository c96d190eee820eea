# Sourced by the install checks: the one comparison of a set of installed files with the list of
# what is installed (installed-files.txt: a path under the prefix and its mode a line).

# Reads "path mode" lines on standard input; fails, showing the difference, unless they are
# exactly the listed ones.
same_files_as_listed() {
  local listed=$1 what=$2 wanted found
  wanted=$(grep -v '^#' "$listed" | LC_ALL=C sort)
  found=$(LC_ALL=C sort)
  if [[ "$found" != "$wanted" ]]; then
    echo "$what differ from $listed:" >&2
    diff <(echo "$wanted") <(echo "$found") >&2 || true
    return 1
  fi
}
