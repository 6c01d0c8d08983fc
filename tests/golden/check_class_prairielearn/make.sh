# The class of tests/golden/shared/class_of_half_adders.sh.
source "$GOLDEN_ROOT/shared/class_of_half_adders.sh"
