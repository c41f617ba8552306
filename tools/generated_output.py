"""Writing the generators' output files."""
import os


def write_if_changed(path, text):
    """Writes `text` to `path` (making its folder) unless the file holds it
    already, so that an unchanged output keeps its time and nothing that
    depends on it is rebuilt."""
    os.makedirs(os.path.dirname(path), exist_ok=True)
    try:
        with open(path) as existing:
            if existing.read() == text:
                return
    except FileNotFoundError:
        pass
    with open(path, "w") as output:
        output.write(text)
