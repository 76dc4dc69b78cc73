# Reading CHANGELOG.md (sourced by the release scripts): its Unreleased section, where each
# change adds its lines as it lands, and its released entries, each under
# "## VERSION (DATE)", newest first.

# Leaves out the blank lines at the start and the end of what it is given.
trim_blank_lines() {
  sed -e '/./,$!d' -e :a -e '/^\n*$/{$d;N;ba' -e '}'
}

# The lines of the Unreleased section, without its heading; nothing where it is empty or
# there is none.
unreleased_changes() {
  awk '/^## / { inside = $2 == "Unreleased"; next } inside' CHANGELOG.md | trim_blank_lines
}

# The newest released entry, its heading first: a release's notes.
newest_release_entry() {
  awk '/^## / { released = $2 != "Unreleased"; entries += released } released && entries == 1' \
    CHANGELOG.md | trim_blank_lines
}
