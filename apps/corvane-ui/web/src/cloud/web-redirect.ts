/** Something the program does not offer: the web-redirect dialog sends the user to the web site. */
export class WebRedirectError extends Error {
  readonly url: string;
  readonly heading: string;
  constructor(url: string, heading: string) {
    super(heading);
    this.name = 'WebRedirectError';
    this.url = url;
    this.heading = heading;
  }
}
