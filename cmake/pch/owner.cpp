// The precompiled headers' own unit: they are built once here and reused by every target.
int main() {
  return 0;
}
