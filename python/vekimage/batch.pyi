# Typing stubs of vekimage.batch.
import os
from dataclasses import dataclass
from typing import Any, Iterable, Optional, Sequence, Union

@dataclass(frozen=True)
class Result:
    input: str
    output: str
    status: str
    message: str = ...
    code: int = ...
    worker: str = ...

def convert(inputs: Union[str, os.PathLike[str], Iterable[Union[str, os.PathLike[str]]]], out_dir: Union[str, os.PathLike[str]],
            type: Optional[Union[str, int]] = ..., *, client: Any = ..., page: int = ..., layout: Optional[str] = ...,
            overwrite: bool = ..., progress: Optional[bool] = ..., workers: Optional[int] = ..., retries: int = ...,
            window: Optional[int] = ..., **options: Any) -> list[Result]: ...
def main(argv: Optional[Sequence[str]] = ...) -> int: ...
