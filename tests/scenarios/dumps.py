"""Reading the driver's dumps in scenario checks."""
import json


def load(path):
    with open(path) as f:
        return json.load(f)


def find(node, name):
    """The first object of the tree below node (itself included) with that instance name."""
    if node.get("name") == name:
        return node
    for c in node.get("children") or []:
        r = find(c, name)
        if r:
            return r
    return None
