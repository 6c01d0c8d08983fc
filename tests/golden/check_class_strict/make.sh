# The class of tests/golden/shared/class_of_half_adders.sh, and a submission
# with a word that is no keyword.
source "$GOLDEN_ROOT/shared/class_of_half_adders.sh"
{ cat right.txt; echo BUF 1 1 3; } > unknown_keyword.txt
