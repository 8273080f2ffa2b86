// PLACEHOLDER: replaced by the headless program.
int main() { return 0; }
