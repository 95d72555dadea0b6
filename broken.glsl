void main() { nonsense }
