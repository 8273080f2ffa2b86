// PLACEHOLDER: replaced by the CP/M harness.
int main() { return 0; }
