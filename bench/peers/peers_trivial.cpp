// A program that does nothing: peers_bench times it natively and under Wine, so that what Wine
// itself costs a process (its start and its end) is known beside the Windows builds' figures.
int main() {
    return 0;
}
